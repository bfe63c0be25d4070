// Whole 256 KiB firmware transfers through the program's own path and
// whatever hidgate sits beside this program: the emulated controller, or the
// real hidgate over the system's HID stack with a controller at the kernel's
// interface (the tests' testbed; under Wine on Windows). Run it once beside
// each to compare the two.
//
//   bench_device_stack [RUNS]    (default 3; the best run of each case is printed)
//
// The controller should answer at once and report the end at its first
// finish poll (scenario lines "answer_delay_ms 0" and "pending_finish_polls 0"),
// so that the figures are the stack's own cost: every report of a transfer
// is then one exchange, the report out and its answer in.
//
// (a) exchanges per second: a transfer with no pause between finish polls.
// (b) the same transfer with the program's own timings: what a user waits.
//
// The controller may arrive after the start (hidgate watches for it); the
// bench waits up to 30 s for the Ready screen.
#include "BenchPackage.h"
#include "app/UpdateSession.h"
#include "device/HidCtrl.h"
#include "package/PackageFile.h"
#include "transfer/Reports.h"
#include "transfer/TransferTimings.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace kmx;

namespace
{
using Clock = std::chrono::steady_clock;

// The reports one transfer of the package sends when the controller
// reports the end at its first finish poll: the start, each segment's
// request and slices, and that poll.
int reportsPerTransfer()
{
    using namespace PackageLayout;
    const auto segment = (std::uint32_t) (benchpackage::payload / recordCount);
    return 1 + recordCount * (1 + (int) Reports::sliceCount (segment)) + 1;
}

struct Case
{
    const char* name;
    TransferTimings timings;
    double best = 0;
    int done = 0;
};

// Runs the transfers from inside the program's own kind of message loop,
// as bench_transfer does; a timer looks in every millisecond.
class Driver : private juce::Timer
{
public:
    Driver (std::vector<Case>& c, int r) : cases (c), runs (r) { startTimer (1); }

    const char* failure = nullptr;

private:
    void timerCallback() override
    {
        if (session != nullptr && ! running)
        {
            // Waiting for the controller: Ready with the package.
            if (session->getState() == ScreenState::Ready && session->getPackage().valid)
            {
                running = true;
                started = Clock::now();
                session->okPressed();   // Start
            }
            else if (Clock::now() > readyDeadline)
            {
                fail ("no controller: the Ready screen did not come within 30 s");
            }

            return;
        }

        if (session != nullptr)
        {
            const auto state = session->getState();

            if (session->isWorkerRunning() || (state != ScreenState::Complete && state != ScreenState::Failed))
                return;

            const double seconds = std::chrono::duration<double> (Clock::now() - started).count();
            const bool complete = session->getState() == ScreenState::Complete;
            session.reset();
            running = false;

            if (! complete)
                return fail ("a transfer ended on Failed");

            auto& c = cases[current];

            if (c.done == 0 || seconds < c.best)
                c.best = seconds;

            if (++c.done == runs)
                ++current;
        }

        if (current >= cases.size())
            return stop();

        session = std::make_unique<UpdateSession> (UpdateSession::packageBesideExecutable(),
                                                   std::make_unique<HidCtrl>(), cases[current].timings);
        session->okPressed();   // language screen -> Ready, or NotRecognized until it comes
        readyDeadline = Clock::now() + std::chrono::seconds (30);
    }

    void fail (const char* why)
    {
        failure = why;
        session.reset();
        stop();
    }

    void stop()
    {
        stopTimer();
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    std::vector<Case>& cases;
    const int runs;
    std::size_t current = 0;
    std::unique_ptr<UpdateSession> session;
    bool running = false;
    Clock::time_point started, readyDeadline;
};
}

int main (int argc, char** argv)
{
    const int runs = argc > 1 ? std::max (1, std::atoi (argv[1])) : 3;
    juce::ScopedJuceInitialiser_GUI juce;

    const auto package = benchpackage::makePackage();
    const auto file = PackageFile::besideExecutable ("KMX-Q7_UP.upd");

    if (! file.replaceWithData (package.data(), package.size()))
    {
        std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
        return 1;
    }

    TransferTimings noPause;
    noPause.pollPauseMs = 0;

    std::vector<Case> cases { { "no pause", noPause }, { "program's timings", TransferTimings() } };
    const char* failure = nullptr;
    {
        Driver driver (cases, runs);
        juce::MessageManager::getInstance()->runDispatchLoop();
        failure = driver.failure;
    }

    file.deleteFile();

    if (failure != nullptr)
    {
        std::fprintf (stderr, "bench_device_stack: %s\n", failure);
        return 1;
    }

    const int reports = reportsPerTransfer();
    const auto& a = cases[0];
    const auto& b = cases[1];

    std::printf ("package %zu bytes of segment data, %d reports per transfer, best of %d\n",
                 benchpackage::payload, reports, runs);
    std::printf ("(a) %s: %.3f s, %.0f exchanges/s, %.1f us per exchange\n",
                 a.name, a.best, reports / a.best, 1e6 * a.best / reports);
    std::printf ("(b) %s: %.3f s for the 256 KiB transfer\n", b.name, b.best);
    return 0;
}
