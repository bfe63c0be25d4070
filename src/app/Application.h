#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace kmx
{
class InstanceChannel;
class MainWindow;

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

    MainWindow* getMainWindow() const noexcept { return mainWindow.get(); }

private:
    std::unique_ptr<MainWindow> mainWindow;

    // Tells this instance about later starts where the toolkit itself does
    // not; null where the toolkit does it. Opened before anything else.
    std::unique_ptr<InstanceChannel> instanceChannel;
    bool handedOver = false;   // another instance of this user took this start
    bool initialised = false;

    JUCE_DECLARE_NON_COPYABLE (Application)
};
}
