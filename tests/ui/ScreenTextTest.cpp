// What each screen's text shows, checked against the text table itself rather
// than against the laid-out glyphs under test: every block whole (a block the
// fitted layout cuts or ends with an ellipsis fails; squeezing a one-line
// text to fit, down to 70 %, is the layout's own way and passes), in its style
// (headings and the not-recognized line bold, the rest plain), in its
// language's font, and each block starting where it belongs.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ScreenList.h"
#include "ScreenViewFixture.h"
#include "platform/FontNames.h"
#include "text/TxtLoader.h"
#include "ui/FormatText.h"

#include <vector>

using namespace kmx;

using Screen = gallery::NamedScreen;

namespace
{
// The font each language's screens are drawn in, by its Windows name.
const char* fontOf (Language language)
{
    switch (language)
    {
        case Language::ChineseSimplified:
        case Language::ChineseTraditional: return "Microsoft YaHei";
        case Language::Korean: return "Malgun Gothic";
        case Language::Japanese: return "MS UI Gothic";
        default: return "Arial";
    }
}

// One text block as the screen must show it: its text from the table, its
// style, the left edge of its box and, for a block that follows a heading,
// that its first line comes one empty line below the heading's last.
struct Block
{
    juce::String text;
    bool bold = false;
    float left = 0.0f;
    bool belowHeadingsEmptyLine = false;
};

// The texts of a screen from the text table, formatted as the screen
// formats them: the model's name, the controller's buttons "SHIFT" and
// "SYNC" (named first in Chinese, Korean and Japanese), and the versions.
std::vector<Block> blocksOf (const Screen& screen, Language language)
{
    auto* table = getTextTable();
    const auto model = table->getText (TextModelName);
    const bool buttonsFirst = language == Language::ChineseSimplified || language == Language::ChineseTraditional
                           || language == Language::Korean || language == Language::Japanese;
    const auto withModel = [&] (int index) { return formatText (table->getText (index), model); };
    const auto updateMode = [&] (int index) {
        return buttonsFirst ? formatText (table->getText (index), "SHIFT", "SYNC", model)
                            : formatText (table->getText (index), model, "SHIFT", "SYNC");
    };
    const auto version = [&] (int index, int v) { return formatText (table->getText (index), v / 100, v % 100); };
    const auto steps = [&] { return std::vector<Block> { { withModel (TextStep1Connect), false, 105.0f },
                                                         { updateMode (TextStep2UpdateMode), false, 105.0f },
                                                         { table->getText (TextStep3Restart), false, 105.0f } }; };

    if (! screen.packageValid && screen.state != ScreenState::SelectLanguage)
        return { { table->getText (TextPackageError), false, 105.0f } };

    std::vector<Block> blocks;

    switch (screen.state)
    {
        case ScreenState::SelectLanguage:
            blocks = { { table->getText (TextLanguageHeading), true, 20.0f },
                       { table->getText (TextSelectLanguage), false, 40.0f, true } };
            break;
        case ScreenState::NotRecognized:
            blocks = { { withModel (TextNotRecognized), true, 105.0f } };
            for (auto& b : steps()) blocks.push_back (b);
            break;
        case ScreenState::Ready:
            blocks = { { withModel (TextReadyHeading), true, 20.0f },
                       { updateMode (TextUpdateModeHint), false, 40.0f },
                       { version (TextCurrentVersion, 105) + version (TextUpdateVersion, 110), false, 60.0f } };
            break;
        case ScreenState::Updating:
            blocks = { { withModel (TextUpdating), true, 20.0f },
                       { table->getText (TextPleaseWait), false, 40.0f, true } };
            break;
        case ScreenState::Complete:
            blocks = { { withModel (TextComplete), false, 20.0f } };
            break;
        case ScreenState::Failed:
            blocks = { { table->getText (TextErrorOccurred), false, 105.0f } };
            for (auto& b : steps()) blocks.push_back (b);
            break;
    }

    return blocks;
}

// A drawn glyph's font, as the renderer is given it.
struct DrawnGlyph
{
    juce::String typeface;
    bool bold;
};

struct FontRecorder : juce::LowLevelGraphicsSoftwareRenderer
{
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    void drawGlyph (int number, const juce::AffineTransform& t) override
    {
        const auto& font = getFont();
        drawn.push_back ({ font.getTypefaceName(), font.isBold() });
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (number, t);
    }

    std::vector<DrawnGlyph> drawn;
};

// What differs between the laid-out text and the blocks, one line each;
// empty when the screen shows them all, whole and as they should look.
juce::StringArray differences (const juce::GlyphArrangement& text, const std::vector<Block>& blocks, Language language)
{
    juce::StringArray found;

    // The ink characters the arrangement holds, with their glyph index.
    std::vector<int> glyphs;
    juce::String shown;

    for (int i = 0; i < text.getNumGlyphs(); ++i)
        if (! text.begin()[i].isWhitespace())
        {
            glyphs.push_back (i);
            shown += juce::String::charToString (text.begin()[i].getCharacter());
        }

    juce::Image image (juce::Image::ARGB, 440, 200, true);
    FontRecorder recorder (image);
    {
        juce::Graphics g (recorder);
        text.draw (g);
    }

    if (recorder.drawn.size() != glyphs.size())
    {
        found.add ("drew " + juce::String ((int) recorder.drawn.size()) + " glyphs for " + juce::String ((int) glyphs.size()) + " characters");
        return found;
    }

    const auto typeface = juce::Font (fontnames::resolve (fontOf (language)), 13.0f, juce::Font::plain).getTypefaceName();
    size_t next = 0;
    float headingBottom = -1.0f;

    for (size_t b = 0; b < blocks.size(); ++b)
    {
        const auto& block = blocks[b];
        juce::String expected;

        for (auto c : block.text)
            if (! juce::CharacterFunctions::isWhitespace (c))
                expected += juce::String::charToString (c);

        const auto got = shown.substring ((int) next, (int) next + expected.length());
        const auto name = "block " + juce::String ((int) b + 1) + " \"" + block.text.replace ("\n", " ") + "\"";

        if (got != expected)
        {
            found.add (name + " is not shown whole: \"" + shown.substring ((int) next) + "\"");
            return found;
        }

        if (expected.isEmpty())
            continue;

        const auto& first = text.begin()[glyphs[next]];

        if (std::abs (first.getLeft() - block.left) > 0.5f)
            found.add (name + " starts at x " + juce::String (first.getLeft()) + ", not " + juce::String (block.left));

        // One empty line (the heading's "\n\n") between the heading's last line and this block.
        if (block.belowHeadingsEmptyLine && headingBottom >= 0.0f)
        {
            const auto gap = first.getTop() - headingBottom;

            if (gap < 10.0f || gap > 20.0f)
                found.add (name + " starts " + juce::String (gap) + " below the heading, not one empty line");
        }

        // One line for a block is enough.
        for (int k = 0; k < expected.length(); ++k)
        {
            const auto& font = recorder.drawn[next + (size_t) k];
            const auto character = "'" + expected.substring (k, k + 1) + "'";

            if (font.bold != block.bold)
                found.add (name + ": " + character + " is " + (font.bold ? "bold" : "plain"));
            else if (font.typeface != typeface)
                found.add (name + ": " + character + " in " + font.typeface + ", not " + typeface);
            else
                continue;

            break;
        }

        next += (size_t) expected.length();

        headingBottom = block.bold ? text.begin()[glyphs[next - 1]].getBottom() : -1.0f;
    }

    if ((int) next < shown.length())
        found.add ("more is shown than the blocks hold: \"" + shown.substring ((int) next) + "\"");

    return found;
}

class ScreenText : public ScreenViewFixture
{
protected:
    // Every screen of every language at the content's size; the differences found.
    juce::StringArray everyScreen (int width, int height)
    {
        component->setSize (width, height);
        juce::StringArray all;

        for (auto language : kmx::allLanguages)
            for (auto& screen : gallery::screens)
            {
                show (language, screen);
                const auto where = juce::String (screen.name) + " in " + kmx::codeOf (language) + " at "
                                 + juce::String (width) + "x" + juce::String (height) + ": ";

                for (auto& d : differences (component->getScreenText(), blocksOf (screen, language), language))
                    all.add (where + d);
            }

        return all;
    }
};
}

TEST_F (ScreenText, EveryScreenShowsItsTextsWholeInTheirStyleFontAndPlace)
{
    for (const auto size : { gallery::contentSize, gallery::largerSize })
    {
        const auto found = everyScreen (size.x, size.y);
        EXPECT_TRUE (found.isEmpty()) << found.joinIntoString ("\n");
    }
}

// The check itself: text cut by a box too small, a heading drawn plain, a block
// in another font or out of its place each fail it.
TEST_F (ScreenText, ACutPlainMisplacedOrForeignTextFails)
{
    // Narrower and lower than the window: the layout cuts and squeezes.
    const auto cut = everyScreen (300, 110);
    EXPECT_TRUE (cut.joinIntoString ("\n").contains ("is not shown whole")) << cut.joinIntoString ("\n");

    component->setSize (gallery::contentSize.x, gallery::contentSize.y);
    const auto& ready = gallery::screens[2];
    show (Language::English, ready);
    auto blocks = blocksOf (ready, Language::English);
    ASSERT_TRUE (differences (component->getScreenText(), blocks, Language::English).isEmpty());

    const auto fails = [&] (const std::vector<Block>& changed, Language language, const char* what) {
        const auto found = differences (component->getScreenText(), changed, language).joinIntoString ("\n");
        EXPECT_TRUE (found.contains (what)) << "expected \"" << what << "\", found: " << found;
    };

    auto plainHeading = blocks;
    plainHeading[0].bold = false;
    fails (plainHeading, Language::English, "is bold");

    auto boldHint = blocks;
    boldHint[1].bold = true;
    fails (boldHint, Language::English, "is plain");

    auto moved = blocks;
    moved[2].left = 40.0f;
    fails (moved, Language::English, "starts at x");

    auto oneLetterShort = blocks;
    oneLetterShort[2].text = oneLetterShort[2].text.dropLastCharacters (1);
    fails (oneLetterShort, Language::English, "more is shown");

    fails (blocks, Language::Japanese, "not ");   // the English screen is not in the Japanese font
}
