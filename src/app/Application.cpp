#include "app/Application.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "platform/Foreground.h"
#include "platform/InstanceChannel.h"
#include "platform/RepaintPump.h"

namespace kmx
{
Application::Application() = default;
Application::~Application() = default;

void Application::initialise (const juce::String&)
{
    // This user's running instance has taken this start: end without a window.
    if (handedOver)
    {
        quit();
        return;
    }

    initialised = true;
    startRepaintPump();
    mainWindow = std::make_unique<MainWindow>();

    // The update guard names this window: Windows shows its title, in the
    // user's language, and the reason on its end-session screen.
    if (auto* s = session())
    {
        s->describeWindow = [this] (UpdateGuard::Request& request) {
            request.title = mainWindow->getName();
            request.window = mainWindow->getWindowHandle();
        };
    }
}

UpdateSession* Application::session() const
{
    if (mainWindow == nullptr)
        return nullptr;

    auto* content = dynamic_cast<MainComponent*> (mainWindow->getContentComponent());
    return content != nullptr ? &content->getSession() : nullptr;
}

void Application::systemRequestedQuit()
{
    // Ending now would leave the controller in update mode. The system is
    // asked to wait (on Windows the toolkit answers the end-session query
    // with whether a quit was asked for); once the transfer has ended, the
    // next request ends the program as any other time.
    if (auto* s = session(); s != nullptr && s->isHoldingOff())
        return;

    quit();
}

void Application::shutdown()
{
    instanceChannel.reset();

    // The toolkit also calls this in a second instance that its own lock
    // refused, where initialise never ran: that instance only hands its start
    // on (its own channel is gone by now, so never to itself).
    if (! initialised && ! handedOver)
        InstanceChannel::notifyRunningInstance (getApplicationName(), getCommandLineParameters());

    mainWindow.reset();

    if (initialised)
        stopRepaintPump();
}

const juce::String Application::getApplicationName()
{
    return KMX_PROGRAM_NAME;
}

const juce::String Application::getApplicationVersion()
{
    return KMX_APPLICATION_VERSION;
}

bool Application::moreThanOneInstanceAllowed()
{
    // Lets the running instance come to the front when this one hands over.
    allowAnyProcessToSetForeground();

    // The toolkit asks this first thing, before initialise. Where this system
    // has a channel of the user's own (Linux), the channel is the one-instance
    // rule, per user: whoever binds the user's name first is the instance,
    // and its queue holds a later start from that moment on, even while it
    // is still starting up; that start reaches anotherInstanceStarted once the
    // message loop runs, after initialise. A start that finds the name taken
    // hands its command line over and ends from initialise. The toolkit's own
    // lock is per machine, and on Linux refuses only the user whose lock file
    // it is, so it decides only where there is no channel (Windows) or this
    // user's cannot be had.
    for (int attempt = 0; attempt < 3 && instanceChannel == nullptr && ! handedOver; ++attempt)
    {
        instanceChannel = InstanceChannel::listen (getApplicationName(), [this] (const juce::String& commandLine) {
            anotherInstanceStarted (commandLine);
        });

        // Taken: by a running instance of this user, which takes the start
        // (unless it has just ended: then try again), or by a process of
        // another user, which gets nothing (then the toolkit's lock decides).
        if (instanceChannel == nullptr)
            handedOver = InstanceChannel::notifyRunningInstance (getApplicationName(), getCommandLineParameters());
    }

    return instanceChannel != nullptr || handedOver;
}

void Application::anotherInstanceStarted (const juce::String&)
{
    if (mainWindow != nullptr && mainWindow->isVisible())
        mainWindow->toFront (true);
}
}
