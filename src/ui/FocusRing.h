#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kmx
{
// The mark a control shows while it holds the keyboard focus that the Tab key
// brought it: a dotted outline just inside the control's own outline, in the
// labels' near-black. Focus that came any other way (a click, a screen giving
// its button the focus) shows nothing, so a mouse user's screens stay as they
// were.
class FocusRing
{
public:
    // From the control's focusGained and focusLost.
    void focusGained (juce::Component::FocusChangeType cause) noexcept { byTab = cause == juce::Component::focusChangedByTabKey; }
    void focusLost() noexcept { byTab = false; }

    // From the control's keyPressed: Tab marks the control before JUCE moves
    // the focus on, so that Tab on a screen's only control, where the focus
    // stays, shows it too. True if the mark has just appeared.
    bool tabPressed (const juce::KeyPress& key) noexcept
    {
        if (! key.isKeyCode (juce::KeyPress::tabKey) || byTab)
            return false;

        byTab = true;
        return true;
    }

    // A screen change takes the mark away, even where the focus stays put.
    void clear() noexcept { byTab = false; }

    bool isShown (const juce::Component& control) const { return byTab && control.hasKeyboardFocus (false); }

    // Draws the mark `inset` pixels inside `area` (the control's outline),
    // whose corners are rounded by `cornerSize`, if it is shown.
    void draw (juce::Graphics& g, const juce::Component& control,
               juce::Rectangle<float> area, float cornerSize, float inset = 3.0f) const;

private:
    bool byTab = false;
};
}
