#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kmx
{
// The one top-level window: fixed size, always on top, native title bar and
// no close box; its whole client area is the main component. The window
// itself takes no keyboard focus: keys go to the screen's controls.
class MainWindow : public juce::ResizableWindow
{
public:
    MainWindow();
    ~MainWindow() override;

    // The screen's own order of its controls, and its default button for
    // the focus when the window is activated.
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
}
