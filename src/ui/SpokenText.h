#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kmx
{
// What a screen paints itself, told to screen readers: a child component over
// the painted thing that paints nothing and takes no clicks, so the pixels and
// the mouse stay exactly as they were, and whose accessibility handler gives
// the thing's role and words.

// A block of text: role staticText, its words as the title.
class SpokenText : public juce::Component
{
public:
    SpokenText();

    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpokenText)
};

// A picture: role image, named by its title (setTitle).
class SpokenPicture : public juce::Component
{
public:
    SpokenPicture();

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpokenPicture)
};
}
