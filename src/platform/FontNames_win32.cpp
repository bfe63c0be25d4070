#include "platform/FontNames.h"
#include "platform/GlyphFallback.h"

namespace kmx
{
// Windows has the fonts the texts name, so names pass through unchanged
// there; Wine has none of them but lists the host's, and there a name maps to
// an installed equivalent. Either way a font lacks the scripts of other
// languages: JUCE maps characters to glyphs on the one font in use, with no
// fallback of its own, so the list font (Verdana, Latin only) would draw
// "한국어" as empty boxes. The typefaces always borrow what their font lacks.
namespace fontnames
{
    namespace
    {
        // A typeface of the system numbers its glyphs by the font's own glyph
        // index; DirectWrite gives glyph 0 for a character the font lacks, GDI
        // (which JUCE uses when DirectWrite does not know the font) 0xffff.
        constexpr int directWriteMissingGlyph = 0;
        constexpr int gdiMissingGlyph = 0xffff;

        int glyphOf (juce::Typeface& typeface, juce::juce_wchar c)
        {
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            typeface.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
            return (glyphs.size() == 1 && glyphs[0] != directWriteMissingGlyph && glyphs[0] != gdiMissingGlyph) ? glyphs[0] : -1;
        }
    }

    bool systemGlyphOutline (juce::Typeface& typeface, juce::juce_wchar c, juce::Path& outline)
    {
        if (isBlank (c))
            return true;

        const int glyph = glyphOf (typeface, c);
        return glyph >= 0 && typeface.getOutlineForGlyph (glyph, outline);
    }

    void setFallbackFontName (const juce::String& name)
    {
        installGlyphFallback();
        useFallbackFamily (resolve (name));
    }

    bool typefaceHasGlyph (juce::Typeface& typeface, juce::juce_wchar character)
    {
        if (isBlank (character))
            return true;

        // A wrapped typeface numbers its glyphs by character, and has one where
        // it could borrow it.
        if (dynamic_cast<juce::CustomTypeface*> (&typeface) != nullptr)
        {
            juce::Path outline;
            return typeface.getOutlineForGlyph ((int) character, outline);
        }

        return glyphOf (typeface, character) >= 0;
    }
}
}
