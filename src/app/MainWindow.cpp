#include "app/MainWindow.h"
#include "app/MainComponent.h"
#include "platform/RepaintPump.h"

namespace kmx
{
MainWindow::MainWindow()
    : juce::ResizableWindow (KMX_PROGRAM_NAME, true)
{
    setContentOwned (std::make_unique<MainComponent>().release(), true);
    setWantsKeyboardFocus (false);
    centreWithSize (getWidth(), getHeight());
    setAlwaysOnTop (true);
    prepareWindow (*this);
    setVisible (true);

    // Dropping JUCE's own frame lays the content out again at the full client
    // size; that build is the first one inside the window and sets the title.
    setUsingNativeTitleBar (true);
}

MainWindow::~MainWindow() = default;

std::unique_ptr<juce::ComponentTraverser> MainWindow::createKeyboardFocusTraverser()
{
    if (auto* content = getContentComponent())
        return content->createKeyboardFocusTraverser();

    return juce::ResizableWindow::createKeyboardFocusTraverser();
}
}
