#include "app/UpdateSession.h"

#include "device/HidCtrl.h"
#include "package/PackageFile.h"

namespace kmx
{
    UpdateSession::UpdateSession()
        : UpdateSession (loadPackage (PackageFile::besideExecutable ("KMX-Q7_UP.upd"), "KMX-Q7 "))
    {
    }

    UpdateSession::UpdateSession (LoadedPackage checked)
        : package (std::move (checked)),
          hidCtrl (std::make_unique<HidCtrl>())
    {
        // The package's validity selects the device type: a controller in
        // update mode is looked for only when there is something to send.
        hidCtrl->open (this, package.valid ? 1 : 0);
    }

    UpdateSession::~UpdateSession()
    {
        // A quit asked for by the system (not through our buttons) can arrive
        // while a transfer runs; the worker writes through hidCtrl, so it must
        // be gone before the connection closes.
        endWorkerNow();
        guard.reset();
        hidCtrl->close();
    }

    void UpdateSession::setListener (Listener* newListener) noexcept
    {
        listener.store (newListener);
    }

    void UpdateSession::endWorkerNow()
    {
        while (worker.isThreadRunning())
        {
            wakeWorkerWithEmptyAnswer();
            worker.waitForThreadToExit (10);
        }
    }

    // The worker reads the answer under stateLock; every write of it takes the
    // same lock, so the worker never sees half of one answer and half of the next.
    void UpdateSession::wakeWorkerWithEmptyAnswer()
    {
        const juce::ScopedLock sl (stateLock);
        response.fill (0);
        responseEvent.signal();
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
        request.who = "KMXUpdateProgram";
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
            if (hidCtrl->connected != 0)
            {
                deviceVersion = hidCtrl->firmwareVersion;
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
            responseEvent.reset();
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
        wakeWorkerWithEmptyAnswer();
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
            wakeWorkerWithEmptyAnswer();
        else
            requestState (ScreenState::NotRecognized);
    }

    void UpdateSession::deviceArrived()
    {
        deviceVersion = hidCtrl->firmwareVersion;

        if (state == ScreenState::Updating)
            wakeWorkerWithEmptyAnswer();
        else
            requestState (ScreenState::Ready);
    }

    void UpdateSession::inputReceived()
    {
        const int n = juce::jmin (hidCtrl->inputLength, (int) response.size());

        if (n <= 0)
            return;

        const juce::ScopedLock sl (stateLock);
        std::memcpy (response.data(), hidCtrl->input, (size_t) n);

        if (state == ScreenState::Updating)
            responseEvent.signal();
    }

    //==========================================================================
    UpdateSession::Response UpdateSession::getResponse() const
    {
        const juce::ScopedLock sl (stateLock);
        return response;
    }

    void UpdateSession::setResponse (const Response& bytes)
    {
        const juce::ScopedLock sl (stateLock);
        response = bytes;
    }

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
