/*
 * Checks that fontnames::resolve maps the Windows family names the program asks for onto families
 * installed here, that each resolved face covers the characters of its sample, that the fallback
 * set through setFallbackFontName fills in characters a face lacks, and that bold in a face
 * without a bold face is heavier but keeps the plain width. The fallback is JUCE's shared state,
 * read back through juce::Font::getFallbackFontName, so each test that changes it sets it back to
 * "Arial" before it ends.
 */
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/FontNames.h"

using namespace kmx;

TEST (FontNames, WindowsNamesResolveToInstalledFamilies)
{
    // Every resolved family must be among these installed names, whether it is the name asked for
    // or its replacement.
    const auto installed = juce::Font::findAllTypefaceNames();

    for (auto* name : { "Arial", "Microsoft YaHei", "Malgun Gothic", "MS UI Gothic" })
    {
        const auto family = fontnames::resolve (name);
        EXPECT_TRUE (installed.contains (family)) << name << " -> " << family;
    }

    // Where Arial itself is missing, its metric-compatible twin.
    EXPECT_EQ (fontnames::resolve ("Arial"), installed.contains ("Arial") ? "Arial" : "Liberation Sans");
    // Names with no mapping come back unchanged: JUCE's placeholder name, an unknown family and a
    // family that already exists.
    EXPECT_EQ (fontnames::resolve ("<Sans-Serif>"), "<Sans-Serif>");
    EXPECT_EQ (fontnames::resolve ("No Such Font"), "No Such Font");
    EXPECT_EQ (fontnames::resolve ("DejaVu Sans"), "DejaVu Sans");
}

TEST (FontNames, ResolvedFontsHaveTheirScripts)
{
    struct Case
    {
        const char* name;
        const char* sample;
    };
    const Case cases[] = {
        { "Arial", "Aa\xd0\x96\xc3\xa7" },                            // Latin, Cyrillic
        { "Microsoft YaHei", "\xe7\xae\x80\xe9\xab\x94" },            // simplified and traditional
        { "Malgun Gothic", "\xed\x95\x9c\xea\xb5\xad" },              // Hangul
        { "MS UI Gothic", "\xe6\x97\xa5\xe3\x81\xae\xe3\x82\xa2" },   // kanji, kana
    };

    for (auto& c : cases)
    {
        // Each face is made from the resolved family at 13 points, plain, and every character of
        // the sample is checked against that face alone.
        auto typeface = juce::Typeface::createSystemTypefaceFor (juce::Font (fontnames::resolve (c.name), 13.0f, 0));
        const auto sample = juce::String::fromUTF8 (c.sample);

        for (auto ch : sample)
            EXPECT_TRUE (fontnames::typefaceHasGlyph (*typeface, ch)) << c.name << " U+" << juce::String::toHexString ((int) ch);
    }

    // A face named directly rather than resolved must lack this character, which shows that
    // typefaceHasGlyph can answer no and is not true for every face.
    auto latin = juce::Typeface::createSystemTypefaceFor (juce::Font ("Liberation Sans", 13.0f, 0));
    EXPECT_FALSE (fontnames::typefaceHasGlyph (*latin, 0x65e5));
}

TEST (FontNames, CharactersAFontLacksComeFromTheFallback)
{
    // The fallback is resolved as well: JUCE reports the resolved family, not the Windows name
    // passed in.
    fontnames::setFallbackFontName ("MS UI Gothic");
    EXPECT_EQ (juce::Font::getFallbackFontName(), fontnames::resolve ("MS UI Gothic"));

    // Latin text font, Japanese characters: no missing-glyph boxes.
    const juce::Font font (fontnames::resolve ("Arial"), 13.0f, 0);
    for (auto ch : juce::String::fromUTF8 ("A\xe6\x97\xa5\xe6\x9c\xac"))
        EXPECT_TRUE (fontnames::typefaceHasGlyph (*font.getTypefacePtr(), ch));

    // And a CJK font without Latin letters still shows them.
    fontnames::setFallbackFontName ("Microsoft YaHei");
    const juce::Font chinese (fontnames::resolve ("Microsoft YaHei"), 13.0f, 0);
    for (auto ch : juce::String ("KMX-Q7 SHIFT"))
        EXPECT_TRUE (fontnames::typefaceHasGlyph (*chinese.getTypefacePtr(), ch)) << (char) ch;

    // Sets the shared fallback back so that later tests start from the same state.
    fontnames::setFallbackFontName ("Arial");
}

TEST (FontNames, BoldInAFontWithoutABoldFaceIsDrawnThickerInTheSameRoom)
{
    fontnames::setFallbackFontName ("MS UI Gothic");
    const auto family = fontnames::resolve ("MS UI Gothic");

    const auto text = juce::String::fromUTF8 ("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e KMX-Q7");
    const juce::Font plain (family, 13.0f, juce::Font::plain);
    const juce::Font bold (family, 13.0f, juce::Font::bold);

    // Draws the text in black on a transparent 200 by 20 image and sums the alpha of every pixel,
    // which gives the amount of ink.
    auto ink = [&] (const juce::Font& font) {
        juce::Image image (juce::Image::ARGB, 200, 20, true);
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::black);
            g.setFont (font);
            g.drawSingleLineText (text, 2, 15);
        }
        int64_t sum = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                sum += image.getPixelAt (x, y).getAlpha();
        return (double) sum;
    };

    // Heavier (emboldened by the system or by us), and laid out as the plain
    // face, so it fits wherever that did.
    EXPECT_GT (ink (bold), ink (plain) * 1.15);
    // Widths within half a pixel mean that the bold text takes the same room as the plain text, so
    // it fits wherever the plain text did.
    EXPECT_NEAR (bold.getStringWidthFloat (text), plain.getStringWidthFloat (text), 0.5f);

    fontnames::setFallbackFontName ("Arial");
}
