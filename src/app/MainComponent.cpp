#include "app/MainComponent.h"

#include "text/TxtLoader.h"

namespace kmx
{
MainComponent::MainComponent() : MainComponent (nullptr) {}

// The view (text table, image store, controls) first, then the session
// (the package check, the device connection), then the size, whose layout
// builds the first screen.
MainComponent::MainComponent (std::unique_ptr<UpdateSession> given)
    : session (given != nullptr ? std::move (given) : std::make_unique<UpdateSession>())
{
    session->setListener (this);
    session->onQuit = [] {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    };

    onOk = [this] { session->okPressed(); };
    onCancel = [this] { session->cancelPressed(); };

    setSize (420, 170);
}

MainComponent::~MainComponent()
{
    // Ends a running worker before anything it uses is gone.
    session.reset();
}

ScreenDescription MainComponent::describe() const
{
    ScreenDescription screen;
    screen.state = session->getState();
    screen.language = languageAt (getTextTable()->currentLanguage).value_or (Language::English);
    screen.deviceVersion = session->getDeviceVersion();
    screen.packageVersion = session->getPackage().version;
    screen.packageValid = session->getPackage().valid;
    screen.progress = session->getProgress();
    return screen;
}

void MainComponent::sessionStateChanged()
{
    refresh();
}

// Worker thread: only the bar's value is stored.
void MainComponent::sessionProgressChanged (double fraction)
{
    setProgress (fraction);
}
}
