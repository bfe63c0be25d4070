#include "platform/GlyphFallback.h"
#include "platform/FontEquivalents.h"
#include "platform/FontNames.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kmx
{
namespace fontnames
{
    namespace
    {
        // Where a character missing from both the font and the fallback is
        // looked for: Latin and Cyrillic, Chinese and kana, Hangul, Japanese;
        // first the fonts of Windows, then their stand-ins elsewhere.
        const char* const lastResortFamilies[] = {
            "Arial", "Microsoft YaHei", "Malgun Gothic", "MS UI Gothic",
            "Liberation Sans", "DejaVu Sans", "Droid Sans Fallback", "NanumGothic", "IPAGothic"
        };

        bool isInstalled (const juce::String& family)
        {
            return installedFamilies().contains (family);
        }

        // A Latin, a Chinese and a Hangul letter ("H", "日", "한"): a face has
        // at least one of them.
        const juce::juce_wchar sampleCharacters[] = { 'H', 0x65e5, 0xd55c };

        constexpr juce::juce_wchar ideographicSpace = 0x3000;

        // How far the second impression of a synthetic bold glyph lies to the
        // right, as a share of the font height: 0.8 pixels at 13 pixels.
        constexpr float syntheticBoldOffset = 0.06f;

        // Whether the system drew a bold request in the plain face: the first
        // sample character the face has comes out the same in both. (Asking for
        // the family's styles is no help: a system may list a bold face it
        // simulates, and then draws it bold itself.)
        bool sameFace (juce::Typeface& bold, juce::Typeface& plain)
        {
            for (auto c : sampleCharacters)
            {
                juce::Path boldOutline, plainOutline;

                if (systemGlyphOutline (bold, c, boldOutline) && ! boldOutline.isEmpty()
                    && systemGlyphOutline (plain, c, plainOutline))
                    return boldOutline.toString() == plainOutline.toString();
            }

            return true;
        }

        // A font without a bold face is drawn bold the way Windows does it: each
        // glyph once more, a little to the right. The advance stays, so the text
        // takes exactly the room it took in the plain face.
        juce::Path emboldened (const juce::Path& outline)
        {
            juce::Path bold (outline);
            bold.addPath (outline, juce::AffineTransform::translation (syntheticBoldOffset, 0.0f));
            bold.setUsingNonZeroWinding (true);
            return bold;
        }

        //==========================================================================
        // A typeface that takes its glyphs from a system typeface, and borrows a
        // character that typeface lacks from the fallback font or the last-resort
        // families, rather than drawing a box or nothing. Every glyph it hands out
        // is its own, numbered by character, so JUCE never mixes its glyph numbers
        // with those of another typeface.
        class GlyphFallbackTypeface : public juce::CustomTypeface
        {
        public:
            // bold: the font asked for is bold; plainSource: the system gave a
            // plain face for it. Glyphs that do not come from a bold face are
            // then emboldened.
            GlyphFallbackTypeface (juce::Typeface::Ptr source, bool bold, bool plainSource)
                : inner (std::move (source)),
                  emboldenOwn (bold && plainSource),
                  emboldenBorrowed (bold)
            {
                setCharacteristics (inner->getName(), inner->getStyle(), inner->getAscent(), L' ');
            }

            juce::Typeface& getInner() const noexcept { return *inner; }

        protected:
            bool loadGlyphIfPossible (juce::juce_wchar c) override
            {
                if (copyGlyph (*inner, c, emboldenOwn))
                    return true;

                if (auto fallback = juce::Typeface::getFallbackTypeface())
                {
                    if (fallback.get() != this)
                    {
                        auto* wrapped = dynamic_cast<GlyphFallbackTypeface*> (fallback.get());

                        if (copyGlyph (wrapped != nullptr ? wrapped->getInner() : *fallback, c, emboldenBorrowed))
                            return true;
                    }
                }

                if (lastResorts.isEmpty())
                    for (auto* family : lastResortFamilies)
                        if (isInstalled (family) && inner->getName() != family)
                            lastResorts.add (juce::Typeface::createSystemTypefaceFor (juce::Font (family, 10.0f, juce::Font::plain)));

                for (auto* source : lastResorts)
                    if (source != nullptr && copyGlyph (*source, c, emboldenBorrowed))
                        return true;

                return false;
            }

        private:
            bool copyGlyph (juce::Typeface& source, juce::juce_wchar c, bool embolden)
            {
                juce::Path outline;

                if (! systemGlyphOutline (source, c, outline))
                    return false;

                addGlyph (c, embolden && ! outline.isEmpty() ? emboldened (outline) : outline,
                          source.getStringWidth (juce::String::charToString (c)));
                return true;
            }

            juce::Typeface::Ptr inner;
            const bool emboldenOwn, emboldenBorrowed;
            juce::ReferenceCountedArray<juce::Typeface> lastResorts;

            JUCE_DECLARE_NON_COPYABLE (GlyphFallbackTypeface)
        };

        //==========================================================================
        // JUCE asks the default look for every typeface it creates; this one
        // hands out the wrapped typefaces under the resolved names and otherwise
        // draws exactly like JUCE's own default look.
        class FallbackTypefaceLook : public juce::LookAndFeel_V4,
                                     private juce::DeletedAtShutdown
        {
        public:
            ~FallbackTypefaceLook() override
            {
                if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
                    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
            }

            juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override
            {
                juce::Font resolved (font);
                resolved.setTypefaceName (resolve (font.getTypefaceName()));
                auto source = juce::LookAndFeel_V4::getTypefaceForFont (resolved);
                bool plainSource = false;

                if (font.isBold())
                {
                    resolved.setBold (false);
                    plainSource = sameFace (*source, *juce::LookAndFeel_V4::getTypefaceForFont (resolved));
                }

                return new GlyphFallbackTypeface (std::move (source), font.isBold(), plainSource);
            }
        };
    }

    //==============================================================================
    bool isBlank (juce::juce_wchar c)
    {
        return juce::CharacterFunctions::isWhitespace (c) || c == ideographicSpace;
    }

    void useFallbackFamily (const juce::String& family)
    {
        if (juce::Font::getFallbackFontName() == family)
            return;

        juce::Font::setFallbackFontName (family);
        juce::Typeface::clearTypefaceCache();
    }

    void installGlyphFallback()
    {
        if (dynamic_cast<FallbackTypefaceLook*> (&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr)
            return;

        juce::LookAndFeel::setDefaultLookAndFeel (new FallbackTypefaceLook());
        juce::Typeface::clearTypefaceCache();
    }
}
}
