#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ScreenList.h"
#include "ScreenViewFixture.h"
#include "platform/FontNames.h"
#include "text/TxtLoader.h"

#include <memory>

using namespace kmx;

// Every character of every language shows: each name in the language list
// and in the closed selector, each text of each screen and each button label.
// The text is drawn as the program draws it, and the font each glyph was
// drawn with is asked whether it has that character, so a character the
// system's font lacks and nothing borrowed counts as lost.
namespace
{
// The characters of a text that draw a glyph (blanks draw none).
juce::Array<juce::juce_wchar> inkCharacters (const juce::String& text)
{
    juce::Array<juce::juce_wchar> characters;
    for (auto c : text)
        if (! juce::CharacterFunctions::isWhitespace (c))
            characters.add (c);
    return characters;
}

// Draws like JUCE's software renderer and asks, while each glyph is
// drawn (with the fallback font of that moment), whether the font it is
// drawn with has the character the glyph stands for.
struct CoverageRecorder : juce::LowLevelGraphicsSoftwareRenderer
{
    CoverageRecorder (juce::Image& image, const juce::String& text)
        : juce::LowLevelGraphicsSoftwareRenderer (image), expected (inkCharacters (text)) {}

    juce::Array<juce::juce_wchar> expected;
    juce::Array<bool> shown;

    void drawGlyph (int number, const juce::AffineTransform& t) override
    {
        const int index = shown.size();
        shown.add (index < expected.size()
                   && fontnames::typefaceHasGlyph (*getFont().getTypefacePtr(), expected[index]));
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (number, t);
    }

    // The characters that did not show, in order: those drawn by a font
    // without them, and those not drawn at all.
    juce::String lost() const
    {
        juce::String characters;
        for (int i = 0; i < expected.size(); ++i)
            if (! shown[i])
                characters += juce::String::charToString (expected[i]);
        return characters;
    }
};

template <typename Paint>
juce::String lostWhenDrawn (const juce::String& text, Paint&& paint)
{
    juce::Image image (juce::Image::ARGB, 440, 200, true);
    CoverageRecorder recorder (image, text);
    {
        juce::Graphics g (recorder);
        paint (g);
    }
    return recorder.lost();
}

class GlyphCoverage : public ScreenViewFixture
{
protected:
    // Draws one piece of text and notes what did not show of it.
    template <typename Paint>
    void check (const juce::String& where, const juce::String& text, Paint&& paint)
    {
        const auto lost = lostWhenDrawn (text, paint);

        if (lost.isNotEmpty())
            losses.add (where + ": \"" + text.replace ("\n", " ") + "\" lost \"" + lost + "\"");
    }

    juce::StringArray losses;
};
}

TEST_F (GlyphCoverage, EveryLanguageNameShowsInTheListAndTheClosedSelector)
{
    auto* table = getTextTable();
    auto& selector = component->getLanguageSelector();
    auto& look = component->getLanguageLook();

    for (auto shown : kmx::allLanguages)
    {
        // The list is opened over the screen of the language chosen so far.
        show (shown, gallery::screens[0]);

        for (auto item : kmx::allLanguages)
        {
            const auto name = table->getLanguageName (kmx::toIndex (item));

            check (juce::String ("list over ") + kmx::codeOf (shown), name, [&] (juce::Graphics& g) {
                look.drawPopupMenuItem (g, { 0, 0, 380, 22 }, false, true, false, item == shown,
                                        false, name, {}, nullptr, nullptr);
            });
        }

        ASSERT_EQ (selector.getText(), table->getLanguageName (kmx::toIndex (shown)));
        auto* label = dynamic_cast<juce::Label*> (selector.getChildComponent (0));
        ASSERT_NE (label, nullptr);
        check (juce::String ("closed selector in ") + kmx::codeOf (shown), selector.getText(),
               [&] (juce::Graphics& g) { label->paintEntireComponent (g, false); });
    }

    EXPECT_TRUE (losses.isEmpty()) << losses.joinIntoString ("\n");
}

TEST_F (GlyphCoverage, EveryScreenShowsEveryCharacterOfItsTexts)
{
    auto* table = getTextTable();

    for (auto language : kmx::allLanguages)
    {
        for (auto& screen : gallery::screens)
        {
            show (language, screen);
            const auto where = juce::String (screen.name) + " in " + kmx::codeOf (language);

            auto& text = component->getScreenText();
            juce::String characters;
            for (int i = 0; i < text.getNumGlyphs(); ++i)
                if (! text.begin()[i].isWhitespace())
                    characters += juce::String::charToString (text.begin()[i].getCharacter());

            check (where, characters, [&] (juce::Graphics& g) { text.draw (g); });

            for (auto* button : { &component->getOkButton(), &component->getCancelButton() })
                if (button->isVisible())
                    check (where + ", button", button->getButtonText(),
                           [&] (juce::Graphics& g) { button->paintEntireComponent (g, false); });
        }
    }

    EXPECT_TRUE (losses.isEmpty()) << losses.joinIntoString ("\n");
}
