#include "app/UpdateSession.h"

#include "device/HidCtrl.h"
#include "package/PackageFile.h"

namespace kmx
{
LoadedPackage UpdateSession::packageBesideExecutable()
{
    return loadPackage (PackageFile::besideExecutable ("KMX-Q7_UP.upd"), "KMX-Q7 ");
}

UpdateSession::UpdateSession()
    : UpdateSession (packageBesideExecutable(), std::make_unique<HidCtrl>())
{
}

UpdateSession::UpdateSession (LoadedPackage checked, std::unique_ptr<DeviceConnection> givenConnection,
                              const TransferTimings& workerTimings)
    : package (std::move (checked)),
      timings (workerTimings),
      connection (std::move (givenConnection))
{
    // The package's validity selects the device type: a controller in
    // update mode is looked for only when there is something to send.
    connection->open (*this, package.valid ? DeviceType::updateMode : DeviceType::withoutPackage);
}

UpdateSession::~UpdateSession()
{
    // A quit asked for by the system (not through our buttons) can arrive
    // while a transfer runs; the worker writes through the connection, so
    // it must be gone before the connection closes.
    endWorkerNow();
    guard.reset();
    connection->close();
}

void UpdateSession::setListener (Listener* newListener) noexcept
{
    listener.store (newListener);
}

void UpdateSession::endWorkerNow()
{
    while (worker.isThreadRunning())
    {
        answer.emptyAndWake();
        worker.waitForThreadToExit (10);
    }
}

//==========================================================================
void UpdateSession::requestState (ScreenState requested)
{
    const juce::ScopedLock sl (stateLock);
    pendingState = requested;
    triggerAsyncUpdate();
}

std::optional<ScreenState> UpdateSession::getPendingState() const
{
    const juce::ScopedLock sl (stateLock);
    return pendingState;
}

void UpdateSession::setState (ScreenState requested)
{
    if (state != ScreenState::SelectLanguage && ! package.valid)
        return;

    if (state == ScreenState::Complete || state == ScreenState::Failed)
        return;

    state = requested;

    // Before the view hears of it: whatever Updating shows, the system has
    // already been asked. The guard ends with the transfer, whatever its
    // outcome.
    if (state == ScreenState::Updating)
    {
        if (guard == nullptr)
            guard = UpdateGuard::take (guardRequest());
    }
    else
    {
        guard.reset();
    }

    if (auto* l = listener.load())
        l->sessionStateChanged();
}

UpdateGuard::Request UpdateSession::guardRequest() const
{
    UpdateGuard::Request request;
    request.who = KMX_PROGRAM_NAME;
    request.why = "The firmware of the KMX-Q7 is being written; stopping now would leave it in update mode.";

    if (describeWindow != nullptr)
        describeWindow (request);

    return request;
}

void UpdateSession::handleAsyncUpdate()
{
    // On the language screen a request is left where it is; the next request
    // overwrites it before anything reads it again.
    if (state == ScreenState::SelectLanguage)
        return;

    const juce::ScopedLock sl (stateLock);

    if (pendingState.has_value())
        setState (*pendingState);

    pendingState.reset();
}

//==========================================================================
void UpdateSession::okPressed()
{
    if (state == ScreenState::SelectLanguage)
    {
        if (connection->isConnected())
        {
            deviceVersion = connection->getFirmwareVersion();
            setState (ScreenState::Ready);
        }
        else
        {
            deviceVersion = -1;
            setState (ScreenState::NotRecognized);
        }
    }
    else if (state == ScreenState::Ready && package.valid)
    {
        // The worker asks for Updating itself, before its first report.
        answer.dropWake();
        worker.startThread();
    }
    else
    {
        stopAndQuit();
    }
}

void UpdateSession::cancelPressed()
{
    stopAndQuit();
}

void UpdateSession::stopAndQuit()
{
    answer.emptyAndWake();
    worker.stopThread (-1);

    // The transfer is over: the quit that follows must not be held off.
    guard.reset();

    if (onQuit != nullptr)
        onQuit();
}

//==========================================================================
void UpdateSession::deviceRemoved()
{
    deviceVersion = -1;

    if (state == ScreenState::Updating)
        answer.emptyAndWake();
    else
        requestState (ScreenState::NotRecognized);
}

void UpdateSession::deviceArrived (int firmwareVersion)
{
    deviceVersion = firmwareVersion;

    if (state == ScreenState::Updating)
        answer.emptyAndWake();
    else
        requestState (ScreenState::Ready);
}

// Copied in every state (an empty report changes nothing); the worker is
// woken only while Updating.
void UpdateSession::inputReceived (const std::uint8_t* report, int length)
{
    if (length <= 0)
        return;

    answer.take (report, length, state == ScreenState::Updating);
}

//==========================================================================

// The bar reads the value on the message thread. A release store costs
// nothing more on common processors and orders the answer just read
// before anything that has seen the new value.
void UpdateSession::setProgress (double fraction)
{
    progress.store (fraction, std::memory_order_release);

    if (auto* l = listener.load())
        l->sessionProgressChanged (fraction);
}
}
