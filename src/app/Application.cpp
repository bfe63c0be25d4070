#include "app/Application.h"
#include "app/MainWindow.h"
#include "platform/Foreground.h"
#include "platform/InstanceChannel.h"
#include "platform/RepaintPump.h"

Application::Application() = default;
Application::~Application() = default;

void Application::initialise (const juce::String&)
{
    initialised = true;
    startRepaintPump();
    mainWindow = new MainWindow();
}

void Application::shutdown()
{
    // The toolkit also calls this in a second instance that it refused, where
    // initialise never ran: that instance only hands its start on.
    // Its own channel goes first, so that it never hands over to itself.
    instanceChannel.reset();

    if (! initialised)
        InstanceChannel::notifyRunningInstance (getApplicationName(), getCommandLineParameters());

    delete mainWindow;
    mainWindow = nullptr;

    if (initialised)
        stopRepaintPump();
}

const juce::String Application::getApplicationName()
{
    return "KMXUpdateProgram";
}

const juce::String Application::getApplicationVersion()
{
    return "0.0.0.1";
}

bool Application::moreThanOneInstanceAllowed()
{
    // Lets the running instance come to the front when this one hands over.
    allowAnyProcessToSetForeground();

    // The toolkit asks this before it takes its one-instance lock, so the
    // channel listens before that lock can refuse a second start: a start
    // that arrives while this instance is still starting up waits in the
    // channel and reaches anotherInstanceStarted once the message loop runs,
    // after initialise. A refused instance finds the name taken and gets none.
    if (instanceChannel == nullptr)
        instanceChannel = InstanceChannel::listen (getApplicationName(), [this] (const juce::String& commandLine)
        {
            anotherInstanceStarted (commandLine);
        });

    return false;
}

void Application::anotherInstanceStarted (const juce::String&)
{
    if (mainWindow != nullptr && mainWindow->isVisible())
        mainWindow->toFront (true);
}
