#include "app/UpdateSession.h"

#include "transfer/TransferProtocol.h"

namespace kmx
{
// The session's side of the transfer: reports go out through the device
// connection, answers come back through the message thread, which puts
// them in the session's ControllerAnswer and wakes the worker. Every call
// comes from the worker.
class UpdateSession::Link final : public TransferLink
{
public:
    explicit Link (UpdateSession& s) : session (s) {}

    void write (const std::uint8_t* report) override
    {
        session.connection->writeIfConnected (report, Reports::reportSize);
    }

    bool waitForAnswer (int timeoutMs, Answer& answer) override
    {
        return session.answer.waitForWake (timeoutMs, answer.code, answer.percent);
    }

    void updatingBegins() override { session.requestState (ScreenState::Updating); }

    void transferEnded (TransferOutcome outcome) override
    {
        session.requestState (outcome == TransferOutcome::complete ? ScreenState::Complete
                                                                   : ScreenState::Failed);
    }

    void setProgress (double f) override { session.setProgress (f); }

    double reportedPercent() const override { return session.reportedPercent; }
    void setReportedPercent (double p) override { session.reportedPercent = p; }

    // The thread's own wait, which stopThread cuts short.
    void pause (int ms) override { session.worker.wait (ms); }

private:
    UpdateSession& session;
};

void UpdateSession::Worker::run()
{
    const auto package = TransferPackage::of (session.package);
    Link link (session);
    TransferProtocol (link, package, session.timings).run();
}
}
