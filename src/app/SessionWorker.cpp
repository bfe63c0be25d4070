#include "app/UpdateSession.h"

#include "device/HidCtrl.h"
#include "transfer/TransferProtocol.h"

namespace kmx
{
    // The session's side of the transfer: reports go out through the device
    // connection, answers come back in `response` through the message thread,
    // which signals `responseEvent`. Every call comes from the worker.
    class UpdateSession::Link final : public TransferLink
    {
    public:
        explicit Link (UpdateSession& s) : session (s) {}

        void write (const std::uint8_t* report) override
        {
            session.hidCtrl->writeIfConnected (report, Reports::reportSize);
        }

        bool waitForAnswer (int timeoutMs, Answer& answer) override
        {
            if (! session.responseEvent.wait (timeoutMs))
                return false;

            session.responseEvent.reset();

            // Read under the lock, so that a writer of `response` that holds
            // it too (Cancel, a removal) is ordered after this read.
            const juce::ScopedLock sl (session.stateLock);
            answer.code = session.response[0];
            answer.percent = session.response[1];
            return true;
        }

        void updatingBegins() override                  { session.requestState (ScreenState::Updating); }

        void transferEnded (TransferOutcome outcome) override
        {
            session.requestState (outcome == TransferOutcome::complete ? ScreenState::Complete
                                                                       : ScreenState::Failed);
        }

        void setProgress (double f) override            { session.setProgress (f); }

        double reportedPercent() const override         { return session.reportedPercent; }
        void setReportedPercent (double p) override     { session.reportedPercent = p; }

        // The thread's own wait, which stopThread cuts short.
        void pause (int ms) override                    { session.worker.wait (ms); }

    private:
        UpdateSession& session;
    };

    void UpdateSession::Worker::run()
    {
        const auto package = TransferPackage::of (session.package);
        Link link (session);
        TransferProtocol (link, package, WorkerTimings::current()).run();
    }
}
