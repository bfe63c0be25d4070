#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace kmx
{
class InstanceChannel;
class MainWindow;
class UpdateSession;

class Application : public juce::JUCEApplication
{
public:
    Application();
    ~Application() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;

    // The system asks the program to end (Windows: the session ends). While
    // the controller is being written this is refused, and the system waits
    // (it shows the reason the window carries); otherwise the program quits.
    void systemRequestedQuit() override;

    MainWindow* getMainWindow() const noexcept { return mainWindow.get(); }

private:
    // The main window's session, or null before initialise and after shutdown.
    UpdateSession* session() const;

    std::unique_ptr<MainWindow> mainWindow;

    // Tells this instance about later starts where the toolkit itself does
    // not; null where the toolkit does it. Opened before anything else.
    std::unique_ptr<InstanceChannel> instanceChannel;
    bool handedOver = false;   // another instance of this user took this start
    bool initialised = false;

    JUCE_DECLARE_NON_COPYABLE (Application)
};
}
