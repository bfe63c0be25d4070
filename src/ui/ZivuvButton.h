#pragma once

// ZivuvButton is the screens' push button: a flat bevelled face and a label in a font of its own.

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/BtnLookAndFeel.h"
#include "ui/FocusRing.h"

namespace kmx
{

// Push button with a flat bevelled face and a label in a font of its own.
// Return or Space press it while it has the keyboard focus; a dotted ring
// shows that focus when the Tab key brought it.
class ZivuvButton : public juce::Button
{
public:
    explicit ZivuvButton (const juce::String& name);
    ~ZivuvButton() override;

    // Take effect at the next paint. The style is juce::Font's flags.
    void setFontName (const juce::String& name) { fontName = name; }
    void setFontStyle (int flags) { fontStyle = flags; }

    // Sets the label, or just repaints when it is already that text, so a
    // font set just before shows either way.
    void refreshText (const juce::String& text);

    const juce::String& getFontName() const noexcept { return fontName; }
    int getFontStyle() const noexcept { return fontStyle; }

    // The label font for the button's current height.
    juce::Font getLabelFont() const;

    FocusRing& getFocusRing() noexcept { return focusRing; }

    bool keyPressed (const juce::KeyPress& key) override;

protected:
    void paintButton (juce::Graphics& g, bool mouseOver, bool pressed) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

private:
    BtnLookAndFeel buttonLook;   // before the button uses it, gone after
    juce::String fontName { "<Sans-Serif>" };
    int fontStyle = juce::Font::plain;
    FocusRing focusRing;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZivuvButton)
};
}
