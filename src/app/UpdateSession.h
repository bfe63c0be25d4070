#pragma once

#include <juce_events/juce_events.h>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "app/ControllerAnswer.h"
#include "device/DeviceConnection.h"
#include "package/PackageLoad.h"
#include "platform/UpdateGuard.h"
#include "transfer/TransferTimings.h"
#include "ui/ScreenState.h"

namespace kmx
{
// One run of the program without its window: the screen state and the
// requests for it, the package found at start-up, the device connection's
// notifications and the worker thread that sends the firmware.
//
// Threads. Everything here runs on the message thread except the worker,
// which writes reports through the connection's writeIfConnected, waits
// for the controller's answer, writes progress and posts state requests
// through requestState. The device notifications arrive on the message
// thread. stateLock is the one lock: it orders the pending request and
// every write and read of the controller's answer.
class UpdateSession : private HidHandler,
                      private juce::AsyncUpdater
{
public:
    // Hears what a view shows.
    struct Listener
    {
        virtual ~Listener() = default;

        // The state was set (it may be the same one again): build the
        // screen anew. Message thread.
        virtual void sessionStateChanged() = 0;

        // The bar's value changed. Worker thread: store, do nothing else.
        virtual void sessionProgressChanged (double fraction) = 0;
    };

    // The program's session: the package beside the executable, the
    // controller through HidCtrl, the program's own timings.
    UpdateSession();

    // Any package, connection and timings (the tests' and benchmarks').
    // The connection is opened here for the device type that the
    // package's validity selects, and closed by the destructor.
    UpdateSession (LoadedPackage package, std::unique_ptr<DeviceConnection> connection,
                   const TransferTimings& timings = TransferTimings());

    // The package the program sends: KMX-Q7_UP.upd beside the executable, checked.
    static LoadedPackage packageBesideExecutable();

    // Ends a running worker first (a system quit can come at any time),
    // then closes the device connection.
    ~UpdateSession() override;

    // One listener or none; it must outlive the session or be removed.
    void setListener (Listener* listener) noexcept;

    // Called by stopAndQuit once the worker has ended. The program asks
    // the toolkit to quit; a test counts.
    std::function<void()> onQuit;

    // Adds the window to what the update guard asks of the system (its
    // native handle and its title, which Windows shows with the reason
    // on its end-session screen). The program's window sets it; a
    // session without one asks in the program's name alone.
    std::function<void (UpdateGuard::Request&)> describeWindow;

    // True from the moment Updating is applied until the transfer's end
    // has been (or the worker has ended for a quit): the span in which the
    // system is asked not to sleep and to hold a shutdown. A system quit
    // must wait then. Message thread.
    bool isHoldingOff() const noexcept { return guard != nullptr; }

    //======================================================================
    // The user's two buttons (message thread). OK leaves the language
    // screen, starts the transfer on Ready (with a valid package), and
    // otherwise quits; Cancel always quits.
    void okPressed();
    void cancelPressed();

    // Applies a state now, unless the guards refuse: after the language
    // screen an invalid package freezes the screen, and Complete and
    // Failed are final. Entering Updating takes the update guard, any
    // other state releases it. Message thread.
    void setState (ScreenState requested);

    // Posts a request to be applied on the message thread; any thread.
    // Only the latest request counts; on the language screen it is left
    // pending and not applied.
    void requestState (ScreenState requested);

    // Empties the answer, wakes the worker, waits for it to end without
    // limit, releases the update guard, then calls onQuit.
    void stopAndQuit();

    //======================================================================
    // What a view shows and a test looks at.
    ScreenState getState() const noexcept { return state; }
    std::optional<ScreenState> getPendingState() const;
    int getDeviceVersion() const noexcept { return deviceVersion; }   // -1: none
    const LoadedPackage& getPackage() const noexcept { return package; }
    double getProgress() const noexcept { return progress.load (std::memory_order_acquire); }
    double getReportedPercent() const noexcept { return reportedPercent; }

    // The controller's answer as the worker would read it, and whether it
    // is woken for it (read only).
    const ControllerAnswer& getAnswer() const noexcept { return answer; }

    bool isWorkerRunning() const { return worker.isThreadRunning(); }
    juce::String getWorkerName() const { return worker.getThreadName(); }

private:
    // The transfer, on a thread of its own.
    class Worker final : public juce::Thread
    {
    public:
        // "MainComponent": its name from when the window's content ran the transfer itself.
        explicit Worker (UpdateSession& s) : juce::Thread ("MainComponent"), session (s) {}
        void run() override;

    private:
        UpdateSession& session;
    };

    class Link;

    // HidHandler: the device connection's notifications, message thread.
    void deviceRemoved() override;
    void deviceArrived (int firmwareVersion) override;
    void inputReceived (const std::uint8_t* report, int length) override;

    void handleAsyncUpdate() override;

    // Wakes a running worker again and again with an empty answer until
    // it has ended; each wake fails the step it waits in.
    void endWorkerNow();

    void setProgress (double fraction);

    UpdateGuard::Request guardRequest() const;

    const LoadedPackage package;
    const TransferTimings timings;

    ScreenState state = ScreenState::SelectLanguage;
    std::optional<ScreenState> pendingState;
    int deviceVersion = -1;

    mutable juce::CriticalSection stateLock;
    ControllerAnswer answer { stateLock };

    // Written by the worker, read by the view on the message thread.
    std::atomic<double> progress { 0.0 };

    // The last completion figure of a slice answer; the worker's alone.
    double reportedPercent = 0.0;

    std::atomic<Listener*> listener { nullptr };

    // Held while Updating; taken and released on the message thread only
    // (Windows ties the awake requirement to the thread that set it).
    std::unique_ptr<UpdateGuard> guard;

    // Used by the worker only through writeIfConnected.
    std::unique_ptr<DeviceConnection> connection;
    Worker worker { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateSession)
};
}
