/*
 * Checks how ScreenView lays out and draws every screen in every language, all at the fixture's
 * 422 by 172 content size, so fixed pixel coordinates can be used. Each test calls show() to lay
 * out a screen, then inspects three things: the glyph arrangement the view exposes, a pixel
 * snapshot of the view, and the visible child components. glyphText turns the arrangement into a
 * string whose character indexes are glyph indexes, so a position found by searching the string
 * can be fed back into the arrangement. forEveryScreen walks the language × screen grid, showing
 * each screen before its check runs.
 */
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ImageTools.h"
#include "ScreenList.h"
#include "ScreenViewFixture.h"
#include "platform/FontNames.h"
#include "support/MessageLoop.h"
#include "text/TxtLoader.h"

#include <memory>

using namespace kmx;

using Screen = gallery::NamedScreen;
using kmx::Language;
using kmx::ScreenState;

namespace
{
// The characters of the laid-out text, one per glyph.
juce::String glyphText (const juce::GlyphArrangement& text)
{
    // One character is appended per glyph, whitespace included, so the string's indexes line up
    // exactly with the arrangement's glyph indexes.
    juce::String s;
    for (int i = 0; i < text.getNumGlyphs(); ++i)
        s += juce::String::charToString (text.begin()[i].getCharacter());
    return s;
}

// From the glyph's line: a box without width (a line break in some
// fonts) counts as empty and has no position.
float topOf (const juce::GlyphArrangement& text, int index)
{
    // The index is not range-checked; callers take it from a glyphText search and check it first.
    return text.begin()[index].getTop();
}

// Adds to the shared fixture the accessors and the grid walk used by the checks below.
class Screens : public ScreenViewFixture
{
protected:
    // Read this after each show(), so it describes the screen currently laid out.
    const juce::GlyphArrangement& text() { return component->getScreenText(); }

    juce::Image snapshot()
    {
        return component->createComponentSnapshot (component->getLocalBounds(), true, 1.0f);
    }

    // The check receives the language and screen already shown, so it can read text() and
    // snapshot() directly.
    template <typename Check>
    void forEveryScreen (Check&& check)
    {
        // Languages form the outer loop, so each language's text table is in force for all of its
        // screens in turn.
        for (auto language : kmx::allLanguages)
            for (auto& screen : gallery::screens)
            {
                show (language, screen);
                check (language, screen);
            }
    }
};
}

TEST_F (Screens, WarningSignShowsOnlyOnTheProblemScreens)
{
    // Yellow means red above 190, green above 170 and blue below 110.
    auto isSignYellow = [] (juce::Colour c) { return c.getRed() > 190 && c.getGreen() > 170 && c.getBlue() < 110; };

    forEveryScreen ([&] (Language language, const Screen& screen) {
        const auto image = snapshot();
        // The sign's square is 64 by 64 at (20, 15), 4096 pixels in all.
        const int yellow = imagetools::count (image, { 20, 15, 64, 64 }, isSignYellow);

        // Problem screens are those with an invalid package, NotRecognized and Failed; more than
        // 600 yellow pixels, about 15 % of the square, counts as the sign being drawn.
        if (isProblemScreen (screen))
            EXPECT_GT (yellow, 600) << where (language, screen);
        else
            EXPECT_EQ (yellow, 0) << where (language, screen);

        // Scaled into its square and nowhere else.
        EXPECT_EQ (imagetools::count (image, { 0, 0, 20, image.getHeight() }, isSignYellow), 0) << where (language, screen);
        // The right strip starts at x 84, the square's right edge (20 + 64), and runs to the
        // view's edge.
        EXPECT_EQ (imagetools::count (image, { 84, 0, image.getWidth() - 84, image.getHeight() }, isSignYellow), 0) << where (language, screen);
    });
}

TEST_F (Screens, InstructionStepsStartAtTheirRows)
{
    struct Rows
    {
        float step2, step3;
    };
    // Expected tops of steps 2 and 3, in toIndex order, one row per language.
    const Rows rows[kmx::languageCount] = {
        { 65, 107 },
        { 65, 120 },
        { 65, 120 },
        { 65, 107 },
        { 65, 120 },
        { 65, 107 },
        { 65, 120 },
        { 65, 107 },
        { 52, 81 },
        { 52, 81 },
        { 52, 81 },
        { 65, 94 },
    };

    for (auto language : kmx::allLanguages)
    {
        for (auto& screen : { gallery::screens[1], gallery::screens[5] })   // NotRecognized, Failed
        {
            show (language, screen);
            const auto s = glyphText (text());

            // Each search starts past the previous hit, so the steps must appear in order 1, 2, 3;
            // the assertion below also keeps these indexes valid for topOf.
            const int step1 = s.indexOf ("1.");
            const int step2 = s.indexOf (step1 + 1, "2.");
            const int step3 = s.indexOf (step2 + 1, "3.");
            ASSERT_TRUE (step1 >= 0 && step2 > step1 && step3 > step2) << where (language, screen);

            // Glyph 0 is the first line of the screen text, whose top must be 20.
            EXPECT_FLOAT_EQ (topOf (text(), 0), 20.0f) << where (language, screen);
            EXPECT_FLOAT_EQ (topOf (text(), step1), 36.0f) << where (language, screen);
            EXPECT_FLOAT_EQ (topOf (text(), step2), rows[kmx::toIndex (language)].step2) << where (language, screen);
            EXPECT_FLOAT_EQ (topOf (text(), step3), rows[kmx::toIndex (language)].step3) << where (language, screen);
            // Steps start at x 105, right of the sign square that ends at 84.
            EXPECT_NEAR (text().begin()[step1].getLeft(), 105.0f, 0.5f) << where (language, screen);

            // Only NotRecognized is required to name the model.
            if (screen.state == ScreenState::NotRecognized)
                EXPECT_TRUE (s.contains (getTextTable()->getText (TextModelName))) << where (language, screen);
        }
    }
}

TEST_F (Screens, ReadyScreenPlacesTheHintAndShowsBothVersions)
{
    for (auto language : kmx::allLanguages)
    {
        // gallery::screens[2] is the Ready screen.
        show (language, gallery::screens[2]);
        const auto s = glyphText (text());

        // The hint is the first text after the heading's empty line.
        int hint = s.indexOf ("\n\n") + 2;
        // If the text has no "\n\n", indexOf gives -1, so hint starts at 1 and the later position
        // checks fail rather than crash.
        while (hint < s.length() && juce::CharacterFunctions::isWhitespace (s[hint]))
            ++hint;

        // Guards the indexing below when only whitespace follows the empty line.
        ASSERT_LT (hint, s.length()) << kmx::codeOf (language);
        // The Russian hint is expected at top 51; every other language's at 36.
        EXPECT_FLOAT_EQ (topOf (text(), hint), language == Language::Russian ? 51.0f : 36.0f) << kmx::codeOf (language);
        EXPECT_NEAR (text().begin()[hint].getLeft(), 40.0f, 0.5f) << kmx::codeOf (language);

        // Versions 105 and 110 are shown as major.minor, giving 1.05 and 1.10.
        EXPECT_TRUE (s.contains ("1.05")) << kmx::codeOf (language);
        EXPECT_TRUE (s.contains ("1.10")) << kmx::codeOf (language);

        // The controller's buttons named as printed on it, in every language.
        EXPECT_TRUE (s.contains ("[SHIFT]") && s.contains ("[SYNC]")) << kmx::codeOf (language);
    }

    show (Language::English, gallery::screens[2]);
    // In English the two versions must be on consecutive lines, with exactly this wording.
    EXPECT_TRUE (glyphText (text()).contains ("Current Version: Ver. 1.05\nUpdate Version: Ver. 1.10"));
}

TEST_F (Screens, ButtonsSelectorAndBarFollowTheStateTable)
{
    // At the window's content size, 422 by 172.
    const juce::Rectangle<int> right (302, 132, 100, 20), left (192, 132, 100, 20), none;

    struct Row
    {
        int ok;
        juce::Rectangle<int> okAt;
        int cancel;
        juce::Rectangle<int> cancelAt;
        bool selector, bar;
    };
    // clang-format off
    const Row rows[7] =
    {
        { TextOk,    right, TextCancel, left,  true,  false },   // SelectLanguage
        { -1,        none,  TextClose,  right, false, false },   // NotRecognized
        { TextStart, right, TextClose,  left,  false, false },   // Ready
        { -1,        none,  -1,         none,  false, true  },   // Updating
        { -1,        none,  TextOk,     right, false, false },   // Complete
        { -1,        none,  TextOk,     right, false, false },   // Failed
        { -1,        none,  TextOk,     right, false, false },   // package error
    };
    // clang-format on

    for (auto language : kmx::allLanguages)
    {
        // Rows follow the order of gallery::screens; row 6 is the invalid-package screen.
        for (int i = 0; i < 7; ++i)
        {
            auto& screen = gallery::screens[i];
            show (language, screen);
            auto& row = rows[i];
            const auto at = where (language, screen);

            auto& ok = component->getOkButton();
            auto& cancel = component->getCancelButton();

            // A text index of -1 in the table means that button must be hidden.
            EXPECT_EQ (ok.isVisible(), row.ok >= 0) << at;
            EXPECT_EQ (cancel.isVisible(), row.cancel >= 0) << at;

            if (row.ok >= 0)
            {
                EXPECT_EQ (ok.getButtonText(), getTextTable()->getText (row.ok)) << at;
                EXPECT_EQ (ok.getBounds(), row.okAt) << at;
            }

            if (row.cancel >= 0)
            {
                EXPECT_EQ (cancel.getButtonText(), getTextTable()->getText (row.cancel)) << at;
                EXPECT_EQ (cancel.getBounds(), row.cancelAt) << at;
            }

            // The OK button's font is checked whether or not the button is visible.
            EXPECT_EQ (ok.getFontName(), getTextTable()->getCurrentFont()) << at;
            EXPECT_EQ (component->getLanguageSelector().isVisible(), row.selector) << at;
            EXPECT_EQ (component->getProgressBar().isVisible(), row.bar) << at;
        }
    }
}

TEST_F (Screens, WindowTitleAndSelectorFollowTheLanguage)
{
    for (auto language : kmx::allLanguages)
    {
        show (language, gallery::screens[0]);
        EXPECT_EQ (window.getName(), getTextTable()->getText (TextTitle)) << kmx::codeOf (language);
        // The selector must show the table's name for the language whose index is current.
        EXPECT_EQ (component->getLanguageSelector().getText(), getTextTable()->getLanguageName (kmx::toIndex (language)));
    }
}

TEST_F (Screens, EveryGlyphComesFromAFontThatHasIt)
{
    forEveryScreen ([&] (Language language, const Screen& screen) {
        const auto at = where (language, screen);
        int shown = 0;
        // Screen text is checked against the current language's font, resolved and taken at 13 pt
        // plain.
        const juce::Font screenFont (fontnames::resolve (getTextTable()->getCurrentFont()), 13.0f, juce::Font::plain);
        auto screenTypeface = screenFont.getTypefacePtr();

        for (int i = 0; i < text().getNumGlyphs(); ++i)
        {
            auto& glyph = text().begin()[i];
            const auto c = glyph.getCharacter();

            // Whitespace and U+3000 (ideographic space) need no glyph of their own.
            if (juce::CharacterFunctions::isWhitespace (c) || c == 0x3000)
                continue;

            ++shown;
            EXPECT_TRUE (fontnames::typefaceHasGlyph (*screenTypeface, c))
                << at << ": no glyph for U+" << juce::String::toHexString ((int) c);
        }

        // More than five ink characters keeps an empty or near-empty screen from passing
        // trivially.
        EXPECT_GT (shown, 5) << at;

        for (auto* button : { &component->getOkButton(), &component->getCancelButton() })
        {
            if (! button->isVisible())
                continue;

            EXPECT_TRUE (button->getButtonText().isNotEmpty()) << at;
            // Button labels are checked against the label font, which may differ from the screen
            // font.
            auto typeface = button->getLabelFont().getTypefacePtr();

            for (auto c : button->getButtonText())
                EXPECT_TRUE (fontnames::typefaceHasGlyph (*typeface, c)) << at << ": button label U+" << juce::String::toHexString ((int) c);
        }

        auto& selector = component->getLanguageSelector();

        if (selector.isVisible())
        {
            auto& look = component->getLanguageLook();
            // The selector's font comes from its look, so that is the one checked.
            auto typeface = look.getComboBoxFont (selector).getTypefacePtr();

            for (auto c : selector.getText())
                EXPECT_TRUE (fontnames::typefaceHasGlyph (*typeface, c)) << at << ": selector U+" << juce::String::toHexString ((int) c);
        }
    });
}

TEST_F (Screens, TextsStayInsideTheWindowAndClearOfEachOther)
{
    forEveryScreen ([&] (Language language, const Screen& screen) {
        const auto at = where (language, screen);
        const auto image = snapshot();
        const auto bounds = component->getLocalBounds().toFloat();
        std::vector<juce::Rectangle<float>> boxes;

        for (int i = 0; i < text().getNumGlyphs(); ++i)
        {
            auto& glyph = text().begin()[i];

            if (glyph.isWhitespace() || glyph.getCharacter() == 0x3000)
                continue;

            const auto box = glyph.getBounds();
            EXPECT_TRUE (bounds.contains (box)) << at << ": glyph " << i << " outside the window";

            // Each glyph leaves ink where it stands.
            const int ink = imagetools::count (image, box.getSmallestIntegerContainer().expanded (1),
                                               [] (juce::Colour c) { return c.getBrightness() < 0.7f; });
            // A glyph passes if any pixel darker than 0.7 brightness lies within its integer box
            // grown by one pixel on each side.
            EXPECT_GT (ink, 0) << at << ": glyph " << i << " draws nothing";

            // Both boxes are shrunk by one pixel, so glyphs that touch or share an edge still
            // pass; each glyph is compared with every earlier one.
            for (auto& other : boxes)
                EXPECT_FALSE (other.reduced (1.0f).intersects (box.reduced (1.0f)))
                    << at << ": glyph " << i << " (U+" << juce::String::toHexString ((int) glyph.getCharacter())
                    << ") overlaps another at " << box.toString();

            boxes.push_back (box);
        }

        // Buttons, selector and bar sit clear of the text.
        for (juce::Component* child : { (juce::Component*) &component->getOkButton(), (juce::Component*) &component->getCancelButton(),
                                        (juce::Component*) &component->getLanguageSelector(), (juce::Component*) &component->getProgressBar() })
            if (child->isVisible())
                for (auto& box : boxes)
                    EXPECT_FALSE (child->getBounds().toFloat().intersects (box.reduced (1.0f))) << at << ": text under " << child->getName();
    });
}

// gallery::screens[3] is the Updating screen, the only one whose bar is visible.
TEST_F (Screens, ProgressBarShowsTheValueWhileUpdating)
{
    show (Language::English, gallery::screens[3]);
    // The layout is redone and queued messages are run before the snapshot is taken.
    component->resized();
    testsupport::pumpMessages (1200);

    const auto image = snapshot();
    const auto bar = component->getProgressBar().getBounds();
    // The bar has a 20-pixel margin on each side: 422 − 40 = 382.
    EXPECT_EQ (bar, juce::Rectangle<int> (20, 76, 382, 20));   // at the content size, 422 by 172

    // 45 % of the 378-pixel field, grey fill from the left. The percentage is
    // drawn over the bar, and a tall face (a Japanese system's) reaches the top
    // rows of the fill; so the fill is followed from its left edge along its two
    // top rows only as far as it runs unbroken, and the shorter run counts.
    const auto isFill = [] (juce::Colour c) { return c.getRed() > 60 && c.getRed() < 200 && c.getRed() == c.getBlue(); };
    // The window width is the starting upper bound; each row's run can only lower it.
    int right = bar.getWidth();

    for (int row : { 2, 3 })
    {
        const int y = bar.getY() + row;
        // Fill begins two pixels in, so pixel 2 must be fill and pixel 1 must not; that leaves a
        // field of 382 − 4 = 378 pixels.
        EXPECT_TRUE (isFill (image.getPixelAt (bar.getX() + 2, y))) << "row " << row;
        EXPECT_FALSE (isFill (image.getPixelAt (bar.getX() + 1, y))) << "row " << row;

        int x = 2;
        // The walk stops at the first non-fill pixel, which may be where the percentage text
        // covers the fill.
        while (x < bar.getWidth() && isFill (image.getPixelAt (bar.getX() + x, y)))
            ++x;

        // The shorter of the two runs is taken as the fill's right edge.
        right = juce::jmin (right, x);
    }

    // Expected edge: 2 + 0.45 × 378 = 172.1, within two pixels.
    EXPECT_NEAR (right, 2 + 0.45 * 378, 2);
}
