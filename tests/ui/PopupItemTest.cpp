/*
 * Tests how LangLookAndFeel draws popup menu items and which menu colours it sets. Each item is
 * drawn through RecordingRenderer, a software renderer that logs every glyph with the fallback
 * font name in force, its x offset and its font height. SetUp creates the text table, sets Malgun
 * Gothic as the fallback and stores the name JUCE then reports in before. With that, tests can
 * check that drawing a language name switches the fallback to that language's font and then
 * restores it. TearDown deletes the text table again.
 */
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ImageTools.h"
#include "platform/FontNames.h"
#include "text/TxtLoader.h"
#include "ui/LangLookAndFeel.h"

using namespace kmx;

using imagetools::near;

namespace
{
// Renders like JUCE's software renderer and notes, for every glyph,
// which fallback font was in force while it was drawn.
struct RecordingRenderer : juce::LowLevelGraphicsSoftwareRenderer
{
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    struct Glyph
    {
        int number;
        juce::String fallback;
        float x;
        float fontHeight;
    };
    std::vector<Glyph> glyphs;

    void drawGlyph (int number, const juce::AffineTransform& t) override
    {
        // The fallback name is read at draw time, so it shows any switch the look makes around the
        // text. The call then goes on to the base renderer, so pixels still reach the image.
        glyphs.push_back ({ number, juce::Font::getFallbackFontName(), t.getTranslationX(), getFont().getHeight() });
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (number, t);
    }
};

struct Item
{
    juce::String text;
    // The defaults describe a plain, active 200 by 22 item. Brace-initialised Items in the tests
    // fill the fields in this order: text, separator, active, highlighted, ticked, width, height.
    bool separator = false, active = true, highlighted = false, ticked = false;
    int width = 200, height = 22;
};

struct Drawn
{
    juce::Image image;
    std::vector<RecordingRenderer::Glyph> glyphs;
};

class PopupItem : public testing::Test
{
protected:
    void SetUp() override
    {
        createTextTable();
        fontnames::setFallbackFontName ("Malgun Gothic");
        // Tests compare against the name JUCE reports after the set, not against the literal
        // passed in.
        before = juce::Font::getFallbackFontName();
    }

    void TearDown() override { deleteTextTable(); }

    Drawn draw (const Item& item)
    {
        juce::Image image (juce::Image::ARGB, item.width, item.height, true);
        // The renderer must outlive the Graphics. The inner scope ends g before the glyph log is
        // copied out.
        RecordingRenderer renderer (image);
        {
            juce::Graphics g (renderer);
            // The trailing arguments are no submenu, an empty shortcut text, no icon and no text
            // colour override.
            look.drawPopupMenuItem (g, { 0, 0, item.width, item.height }, item.separator, item.active,
                                    item.highlighted, item.ticked, false, item.text, {}, nullptr, nullptr);
        }
        return { image, renderer.glyphs };
    }

    LangLookAndFeel look;
    juce::String before;
};

// Any non-zero alpha counts as ink, including antialiased edges.
bool isInk (juce::Colour c) { return c.getAlpha() > 0; }
}

TEST_F (PopupItem, ListColoursAreBlackOnWhiteWithWhiteHighlightedText)
{
    EXPECT_EQ (look.findColour (juce::PopupMenu::textColourId), juce::Colour (0xff000000));
    EXPECT_EQ (look.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xffffffff));
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedTextColourId), juce::Colour (0xffffffff));
}

TEST_F (PopupItem, ClosedSelectorIsLightLikeTheWindow)
{
    juce::ComboBox selector;
    selector.setLookAndFeel (&look);
    selector.addItem ("English", 1);
    selector.setSelectedId (1, juce::dontSendNotification);
    selector.setBounds (0, 0, 380, 20);

    const auto image = selector.createComponentSnapshot (selector.getLocalBounds(), true, 1.0f);
    // The look and feel is detached once the snapshot is taken, so the ComboBox keeps no pointer
    // to it.
    selector.setLookAndFeel (nullptr);

    auto light = [] (juce::Colour c) { return c.getAlpha() > 200 && c.getBrightness() > 0.9f; };
    auto dark = [] (juce::Colour c) { return c.getAlpha() > 200 && c.getBrightness() < 0.3f; };
    // More than three quarters of the 7600 pixels, that is over 5700, must be light.
    EXPECT_GT (imagetools::count (image, image.getBounds(), light), 380 * 20 * 3 / 4);
    EXPECT_GT (imagetools::count (image, image.getBounds(), dark), 20);   // the name and the arrow
}

TEST_F (PopupItem, EachLanguageNameDrawsWithItsOwnFontAsFallback)
{
    auto* table = getTextTable();

    struct Case
    {
        juce::String text;
        int language;
    };
    const Case cases[] = {
        { table->getLanguageName (11), 11 },
        { table->getLanguageName (0), 0 },
        { table->getLanguageName (0).toUpperCase(), 0 },
        { table->getLanguageName (8), 8 },
        { table->getLanguageName (9), 9 },
        { table->getLanguageName (10), 10 },
        { table->getLanguageName (6), 6 },
        { table->getLanguageName (1), 1 },
    };

    for (auto& c : cases)
    {
        const auto drawn = draw ({ c.text });
        const auto expected = fontnames::resolve (table->getFont (c.language));

        // Spaces draw no glyph, so the glyph count is compared with the text's length without
        // spaces.
        ASSERT_EQ ((int) drawn.glyphs.size(), c.text.removeCharacters (" ").length()) << c.text;

        for (auto& glyph : drawn.glyphs)
        {
            EXPECT_EQ (glyph.fallback, expected) << c.text;
            // Every glyph must exist in the popup menu font's own typeface.
            EXPECT_TRUE (fontnames::typefaceHasGlyph (*look.getPopupMenuFont().getTypefacePtr(), (juce::juce_wchar) glyph.number))
                << c.text << " has no glyph for U+" << juce::String::toHexString (glyph.number);
        }

        // After each item, the fallback must be back to the name recorded in SetUp.
        EXPECT_EQ (juce::Font::getFallbackFontName(), before) << "restored after " << c.text;
        EXPECT_FALSE (imagetools::boundsOf (drawn.image, isInk).isEmpty()) << c.text;
    }
}

TEST_F (PopupItem, FontShrinksToTheItemAndTextStartsAfterTheTickColumn)
{
    const auto drawn = draw ({ "English", false, true, false, false, 200, 20 });
    ASSERT_FALSE (drawn.glyphs.empty());
    // For a 20-pixel item the font is 20 / 1.3, about 15.38, and the first glyph starts near x 25.
    // At 30 pixels the height is 17 rather than about 23.08, so it is capped.
    EXPECT_NEAR (drawn.glyphs.front().fontHeight, 20.0f / 1.3f, 0.01f);
    EXPECT_NEAR (drawn.glyphs.front().x, 25.0f, 0.5f);

    const auto tall = draw ({ "English", false, true, false, false, 200, 30 });
    ASSERT_FALSE (tall.glyphs.empty());
    EXPECT_FLOAT_EQ (tall.glyphs.front().fontHeight, 17.0f);
}

TEST_F (PopupItem, HighlightedItemHasADarkBlueFieldAndWhiteText)
{
    const auto drawn = draw ({ "English", false, true, true });
    const juce::Colour field (0xff000040);

    // The outermost corner pixels stay transparent while the pixels one step in, (1, 1) and (198,
    // 20), are exactly the field colour.
    EXPECT_EQ (drawn.image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (drawn.image.getPixelAt (199, 21).getAlpha(), 0);
    EXPECT_TRUE (near (drawn.image.getPixelAt (1, 1), field, 0));
    EXPECT_TRUE (near (drawn.image.getPixelAt (198, 20), field, 0));

    const int white = imagetools::count (drawn.image, drawn.image.getBounds(),
                                         [] (juce::Colour c) { return c.getRed() > 240 && c.getBlue() > 240; });
    EXPECT_GT (white, 20);
}

TEST_F (PopupItem, InactiveItemIsFaintAndLeavesTheFallbackAlone)
{
    const auto drawn = draw ({ "(no choices)", false, false });
    ASSERT_FALSE (drawn.glyphs.empty());

    // An inactive item must not switch the fallback for any of its glyphs.
    for (auto& glyph : drawn.glyphs)
        EXPECT_EQ (glyph.fallback, before);

    // The maximum over the whole image bounds how strongly any pixel of the faint text is drawn.
    int maxAlpha = 0;
    for (int y = 0; y < drawn.image.getHeight(); ++y)
        for (int x = 0; x < drawn.image.getWidth(); ++x)
            maxAlpha = juce::jmax (maxAlpha, (int) drawn.image.getPixelAt (x, y).getAlpha());

    EXPECT_NEAR (maxAlpha, 77, 3);   // 0.3 of opaque
}

TEST_F (PopupItem, TickedItemShowsTheTickLeftOfTheText)
{
    const auto plain = draw ({ "English" });
    const auto ticked = draw ({ "English", false, true, false, true });
    // lb is 27, since 22 * 5 / 4 uses integer division; it is the tick column's width. The plain
    // item has no ink there, and the ticked one must have more than 10 ink pixels inside it, 2
    // pixels in from each side.
    const int lb = 22 * 5 / 4;

    EXPECT_EQ (imagetools::count (plain.image, { 0, 0, lb, 22 }, isInk), 0);
    EXPECT_GT (imagetools::count (ticked.image, { 2, 0, lb - 4, 22 }, isInk), 10);
}

TEST_F (PopupItem, SeparatorDrawsTwoLinesAndNoText)
{
    const auto drawn = draw ({ "ignored", true });
    // A separator ignores its text and draws no glyphs.
    EXPECT_TRUE (drawn.glyphs.empty());

    const auto lines = imagetools::boundsOf (drawn.image, isInk);
    // The lines run from x 5 to 195, 5 pixels in from each side of the 200-wide item, within rows
    // 10 to 12.
    EXPECT_EQ (lines.getX(), 5);
    EXPECT_EQ (lines.getRight(), 195);
    EXPECT_GE (lines.getY(), 10);
    EXPECT_LE (lines.getBottom(), 13);
    EXPECT_EQ (juce::Font::getFallbackFontName(), before);
}
