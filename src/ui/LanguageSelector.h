#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/FocusRing.h"

namespace kmx
{
// The language screen's drop-down list of languages. With the keyboard
// focus, the arrow keys choose the previous or next language and Return
// opens the list (juce::ComboBox's own keys); a dotted ring shows that
// focus when the Tab key brought it.
class LanguageSelector : public juce::ComboBox
{
public:
    explicit LanguageSelector (const juce::String& name) : juce::ComboBox (name) {}

    FocusRing& getFocusRing() noexcept { return focusRing; }

    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

private:
    FocusRing focusRing;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LanguageSelector)
};
}
