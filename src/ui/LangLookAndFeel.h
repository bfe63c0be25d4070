#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kmx
{
// Draws the items of the language list: a dark-blue highlight, and each
// language's name with that language's font as the fallback font, so names
// in scripts the list font lacks still show. Everything else, the closed
// selector included, is JUCE's own light drawing.
class LangLookAndFeel : public juce::LookAndFeel_V4
{
public:
    LangLookAndFeel();

    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                            bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;

private:
    // The steps of drawing an item that is no separator.
    void highlightAndSetTextColour (juce::Graphics& g, int width, int height, bool isActive,
                                    bool isHighlighted, const juce::Colour* textColour);
    juce::Font itemFont (int height);   // the list font, shrunk to fit the item
    void drawIconOrTick (juce::Graphics& g, const juce::Drawable* icon, bool isTicked,
                         const juce::Font& font, int textLeft, int height);
    void drawSubMenuArrow (juce::Graphics& g, int width, int height);
};
}
