/*
 * Paints each item of the language list, relative to the item's origin. A separator becomes a
 * two-tone line. Any other item gets its highlight and colour, a font capped to the item height,
 * an icon or tick, the fitted text, then an optional shortcut and submenu arrow. While the item is
 * drawn, a scoped LanguageFontAsFallback sets the global fallback font to the font of the language
 * the item names, and restores it when the call returns. The constructor starts from JUCE's light
 * scheme and sets the popup colours.
 */
#include "ui/LangLookAndFeel.h"
#include "platform/FontNames.h"
#include "text/TxtLoader.h"

namespace kmx
{
namespace
{
    // A separator: a dark line with a light one under it.
    void drawSeparator (juce::Graphics& g, int width, int height)
    {
        const float halfH = (float) height * 0.5f;

        g.setColour (juce::Colour (0x33000000));
        g.drawLine (5.5f, halfH, (float) width - 5.5f, halfH);
        g.setColour (juce::Colour (0x66ffffff));
        g.drawLine (5.5f, halfH + 1.0f, (float) width - 5.5f, halfH + 1.0f);
    }

    // While it lives, the language whose name the item shows has its own
    // font behind the list font; an item that names no language leaves the
    // fallback as it was.
    class LanguageFontAsFallback
    {
    public:
        // The item text is compared, ignoring case, with each language name in the text table; the
        // first match sets that language's font and stops the search. The initialiser reads
        // previous before anything changes.
        explicit LanguageFontAsFallback (const juce::String& itemText)
            : previous (juce::Font::getFallbackFontName())
        {
            auto* table = getTextTable();

            for (int i = 0; i < languageCount; ++i)
            {
                if (itemText.equalsIgnoreCase (table->getLanguageName (i)))
                {
                    fontnames::setFallbackFontName (table->getFont (i));
                    break;
                }
            }
        }

        // Restores the name read at construction even when no language matched, which leaves the
        // fallback as it was.
        ~LanguageFontAsFallback()
        {
            fontnames::setFallbackFontName (previous);
        }

    private:
        const juce::String previous;

        JUCE_DECLARE_NON_COPYABLE (LanguageFontAsFallback)
    };

    // A shortcut's text, smaller, at the item's right.
    void drawShortcut (juce::Graphics& g, const juce::String& shortcutKeyText, int textLeft, int width, int height)
    {
        // Derived from the item font already set: a 16-pixel item font gives a 12-pixel shortcut,
        // squeezed to 95% width.
        auto small = g.getCurrentFont();
        small.setHeight (small.getHeight() * 0.75f);
        small.setHorizontalScale (0.95f);
        g.setFont (small);
        // Right-aligned in the space from textLeft to 8 pixels short of the right edge, which it
        // shares with the item text.
        g.drawText (shortcutKeyText, textLeft, 0, width - textLeft - 8, height, juce::Justification::centredRight, true);
    }
}

LangLookAndFeel::LangLookAndFeel()
    : juce::LookAndFeel_V4 (juce::LookAndFeel_V4::getLightColourScheme())
{
    // JUCE 7's default scheme is dark; the closed selector sits on our light
    // window in the light one, and the list is black on white.
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xff000000));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xffffffff));
    // White text goes with the dark-blue fill that highlightAndSetTextColour paints with a fixed
    // colour.
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xffffffff));
}

void LangLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                         bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                         bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                                         const juce::Drawable* icon, const juce::Colour* textColour)
{
    const int width = area.getWidth();
    const int height = area.getHeight();

    // The origin, colour, font and opacity are restored on return, so nothing set for this item
    // carries over to the next.
    const juce::Graphics::ScopedSaveState saved (g);
    g.setOrigin (area.getPosition());

    if (isSeparator)
    {
        drawSeparator (g, width, height);
        return;
    }

    // Must run before any drawing: it sets the colour and opacity used for the tick, the text, the
    // shortcut and the arrow.
    highlightAndSetTextColour (g, width, height, isActive, isHighlighted, textColour);

    // Declared before the text is drawn and kept until the call ends, so the fallback covers both
    // the text and the shortcut.
    const LanguageFontAsFallback languageFont (text);
    const auto font = itemFont (height);
    g.setFont (font);

    // The text starts right of the space for an icon or the tick.
    const int textLeft = (height * 5) / 4;

    drawIconOrTick (g, icon, isTicked, font, textLeft, height);
    // On its one line, the text may be squeezed to 70% width before it is cut short; its room ends
    // 4 pixels from the right.
    g.drawFittedText (text, textLeft, 0, width - textLeft - 4, height, juce::Justification::centredLeft, 1, 0.7f);

    if (shortcutKeyText.isNotEmpty())
        drawShortcut (g, shortcutKeyText, textLeft, width, height);

    if (hasSubMenu)
        drawSubMenuArrow (g, width, height);
}

void LangLookAndFeel::highlightAndSetTextColour (juce::Graphics& g, int width, int height, bool isActive,
                                                 bool isHighlighted, const juce::Colour* textColour)
{
    if (isHighlighted)
    {
        // The fill leaves a one-pixel margin on every side of the item.
        g.setColour (juce::Colour (0xff000040));
        g.fillRect (1, 1, width - 2, height - 2);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId));
    }

    // An inactive item's tick, text, shortcut and arrow are drawn at 30% opacity.
    if (! isActive)
        g.setOpacity (0.3f);
}

juce::Font LangLookAndFeel::itemFont (int height)
{
    auto font = getPopupMenuFont();

    // Only ever shrinks the font: for a 26-pixel item the cap is 20, so a 15-pixel font stays as
    // it is and a 24-pixel one becomes 20.
    if (font.getHeight() > (float) height / 1.3f)
        font.setHeight ((float) height / 1.3f);

    return font;
}

void LangLookAndFeel::drawIconOrTick (juce::Graphics& g, const juce::Drawable* icon, bool isTicked,
                                      const juce::Font& font, int textLeft, int height)
{
    if (icon != nullptr)
    {
        // The icon fits the space left of textLeft, 2 pixels in from the left and 1 from the top
        // and bottom, and is never enlarged.
        icon->drawWithin (g, juce::Rectangle<float> (2.0f, 1.0f, (float) (textLeft - 4), (float) (height - 2)),
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        const float th = font.getAscent();
        // Centres a tick as tall as the font's ascent: with height 26 and ascent 12, the tick
        // starts at y 7.
        const float ty = (float) height * 0.5f - th * 0.5f;
        g.fillPath (tick, tick.getTransformToScaleToFit (juce::Rectangle<float> (2.0f, ty, (float) (textLeft - 4), th),
                                                         true, juce::Justification::centred));
    }
}

void LangLookAndFeel::drawSubMenuArrow (juce::Graphics& g, int width, int height)
{
    const float halfH = (float) height * 0.5f;
    const float a = 0.6f * getPopupMenuFont().getAscent();
    const float ax = (float) width - (float) height * 0.6f;

    juce::Path arrow;
    // The arrow's left edge sits 0.6 item heights from the right edge. It points right, is a tall
    // (60% of the menu font's ascent) and 0.6 a wide.
    arrow.addTriangle (ax, halfH - a * 0.5f, ax, halfH + a * 0.5f, ax + a * 0.6f, halfH);
    g.fillPath (arrow);
}
}
