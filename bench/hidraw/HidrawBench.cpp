// The device layer through the system's HID stack beside the emulated
// controller, in one run:
//
//   bench_hidraw [RUNS]      (default 3; the best run of each transfer is printed)
//
// - exchanges per second (one report out, its answer in, the device answering
//   at once) through hidapi alone, through the hidapi hidgate over it, and
//   through the emulated hidgate; the difference between the first two is what
//   our own layer costs per report;
// - a 256 KiB transfer through the program's own path (the update session, its
//   worker, HidCtrl) with each hidgate, the device answering at once and at
//   full-speed USB pacing (2 ms per report).
//
// The system's stack is hidapi's hidraw backend with libudev over a controller
// at the kernel's interface (tests/hidraw's kmx-hidbed, umockdev): real system
// calls, the testbed's process instead of the kernel's driver. Each figure comes
// from a process of its own, started with one hidgate or the other on its
// library path (the two export the same calls under the same file name).
#include "BenchPackage.h"
#include "app/UpdateSession.h"
#include "device/HidCtrl.h"
#include "package/PackageFile.h"
#include "transfer/TransferTimings.h"
#include "hidgate.h"

#include <hidapi.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

using namespace kmx;

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int exchanges = 2000;
constexpr int pacedFrameMs = 2;

double since (Clock::time_point t) { return std::chrono::duration<double> (Clock::now() - t).count(); }

//==========================================================================
// Exchanges through hidapi alone: hid_write, then hid_read_timeout.
double hidapiExchangesPerSecond()
{
    if (hid_init() != 0)
        return 0;

    hid_device* h = hid_open (0x3F5A, 0x0E07, nullptr);

    if (h == nullptr)
        return 0;

    unsigned char out[65] {}, in[65] {};
    const auto start = Clock::now();
    int done = 0;

    for (; done < exchanges; ++done)
    {
        out[1] = (unsigned char) done;
        if (hid_write (h, out, sizeof (out)) != (int) sizeof (out) || hid_read_timeout (h, in, sizeof (in), 1000) <= 0)
            break;
    }

    const double seconds = since (start);
    hid_close (h);
    hid_exit();
    return done == exchanges ? exchanges / seconds : 0;
}

// Exchanges through whichever hidgate is loaded: HID_Write, then the
// input message (posted from the library's thread), then HID_Input.
struct Sink : HidgateMessageSink
{
    std::mutex lock;
    std::condition_variable posted;
    int inputs = 0, arrivals = 0;

    Sink()
    {
        post = [] (HidgateMessageSink* s, unsigned int message, uintptr_t, intptr_t) {
            auto* self = static_cast<Sink*> (s);
            std::lock_guard<std::mutex> l (self->lock);
            (message == 1 ? self->inputs : self->arrivals) += 1;
            self->posted.notify_all();
        };
    }
};

double hidgateExchangesPerSecond()
{
    Sink sink;
    HID_Initialize (nullptr);
    HID_SetCallback (&sink, 1, 2, 3);
    HID_Start();

    int numbers[HIDGATE_MAX_DEVICES] {};
    const auto waitUntil = Clock::now() + std::chrono::seconds (5);
    while (HID_EnumHIDno (numbers) <= 0 && Clock::now() < waitUntil)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    unsigned char out[64] {}, in[64] {};
    int done = 0;
    const auto start = Clock::now();

    for (; done < exchanges; ++done)
    {
        out[1] = (unsigned char) done;
        if (HID_Write (numbers[0], out, sizeof (out)) == 0)
            break;

        std::unique_lock<std::mutex> l (sink.lock);
        if (! sink.posted.wait_for (l, std::chrono::seconds (1), [&] { return sink.inputs > 0; }))
            break;
        --sink.inputs;
        l.unlock();

        int length = sizeof (in);
        if (HID_Input (numbers[0], in, &length) == 0)
            break;
    }

    const double seconds = since (start);
    HID_SetCallback (nullptr, 0, 0, 0);
    HID_Stop();
    HID_Finalize();
    return done == exchanges ? exchanges / seconds : 0;
}

//==========================================================================
// A whole transfer through the program's own path, inside the program's
// kind of message loop; a timer looks in every millisecond.
class Transfers : private juce::Timer
{
public:
    Transfers (int runs, const TransferTimings& t) : left (runs), timings (t) { startTimer (1); }

    double best = 0;
    bool failed = false;

private:
    void timerCallback() override
    {
        if (session != nullptr && ! begun)
        {
            // The hidapi hidgate finds the device on its own thread: Ready
            // may come a moment after the session starts.
            if (session->getState() == ScreenState::Ready && session->getPackage().valid)
            {
                begun = true;
                started = Clock::now();
                session->okPressed();   // Start
            }
            else if (Clock::now() > readyBy)
            {
                failed = true;
                session.reset();
            }

            if (! failed)
                return;
        }

        if (session != nullptr)
        {
            const auto state = session->getState();

            if (session->isWorkerRunning() || ! (state == ScreenState::Complete || state == ScreenState::Failed))
                return;

            const double seconds = since (started);
            session.reset();
            failed = failed || state != ScreenState::Complete;
            best = best == 0 ? seconds : std::min (best, seconds);
            --left;
        }

        if (failed || left == 0)
        {
            stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
            return;
        }

        session = std::make_unique<UpdateSession> (UpdateSession::packageBesideExecutable(),
                                                   std::make_unique<HidCtrl>(), timings);
        session->okPressed();   // language screen -> Ready, once the device has arrived
        begun = false;
        readyBy = Clock::now() + std::chrono::seconds (5);
    }

    int left;
    TransferTimings timings;
    std::unique_ptr<UpdateSession> session;
    bool begun = false;
    Clock::time_point started, readyBy;
};

double transferSeconds (int runs, bool instant)
{
    TransferTimings timings;
    if (instant)
        timings.pollPauseMs = 0;   // the pauses between finish polls are idle time by design

    Transfers t (runs, timings);
    juce::MessageManager::getInstance()->runDispatchLoop();
    return t.failed ? 0 : t.best;
}

//==========================================================================
// The parent: one child per figure, with the hidgate it measures.
std::string self;

std::map<std::string, double> runChild (const std::string& layer, int pacingMs, const std::string& what, int runs)
{
    const auto folder = juce::File (self).getParentDirectory();
    std::string command;

    if (layer == "emulated")
    {
        // The emulated controller reads its pacing beside the executable.
        folder.getChildFile ("hidgate-scenario.txt").replaceWithText ("answer_delay_ms " + juce::String (pacingMs) + "\n");
        command = "LD_LIBRARY_PATH='" KMX_EMULATED_HIDGATE_DIR "' '" + self + "'";
    }
    else
    {
        folder.getChildFile ("hidgate-scenario.txt").deleteFile();
        const auto device = folder.getChildFile ("device-scenario.txt");
        device.replaceWithText ("answer_delay_ms " + juce::String (pacingMs) + "\n");
        command = "LD_LIBRARY_PATH='" KMX_HIDAPI_HIDGATE_DIR "' '" KMX_HIDBED "' --quiet --plug 'q7 scenario="
                + device.getFullPathName().toStdString() + "' -- '" + self + "'";
    }

    command += " --child " + layer + " " + what + " " + std::to_string (runs) + " " + std::to_string (pacingMs);
    std::map<std::string, double> figures;

    if (FILE* p = ::popen (command.c_str(), "r"))
    {
        char line[256];
        while (std::fgets (line, sizeof (line), p) != nullptr)
        {
            char key[64];
            double value = 0;
            if (std::sscanf (line, "figure %63s %lf", key, &value) == 2)
                figures[key] = value;
        }
        ::pclose (p);
    }

    folder.getChildFile ("hidgate-scenario.txt").deleteFile();
    folder.getChildFile ("device-scenario.txt").deleteFile();
    return figures;
}

int child (const std::string& layer, const std::string& what, int runs, int pacingMs)
{
    if (what == "exchanges")
    {
        if (layer == "hidraw")
            std::printf ("figure hidapi %f\n", hidapiExchangesPerSecond());
        std::printf ("figure hidgate %f\n", hidgateExchangesPerSecond());
        return 0;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto package = benchpackage::makePackage();
    const auto file = PackageFile::besideExecutable ("KMX-Q7_UP.upd");

    if (! file.replaceWithData (package.data(), package.size()))
        return 1;

    std::printf ("figure transfer %f\n", transferSeconds (runs, pacingMs == 0));
    file.deleteFile();
    return 0;
}

std::string seconds (double s)
{
    char t[32];
    std::snprintf (t, sizeof (t), s > 0 ? "%.3f s" : "failed", s);
    return t;
}
std::string perSecond (double r)
{
    char t[32];
    std::snprintf (t, sizeof (t), r > 0 ? "%.0f/s" : "failed", r);
    return t;
}
}

int main (int argc, char** argv)
{
    self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();

    if (argc == 6 && std::strcmp (argv[1], "--child") == 0)
        return child (argv[2], argv[3], std::max (1, std::atoi (argv[4])), std::atoi (argv[5]));

    const int runs = argc > 1 ? std::max (1, std::atoi (argv[1])) : 3;

    auto emulatedExchanges = runChild ("emulated", 0, "exchanges", runs);
    auto hidrawExchanges = runChild ("hidraw", 0, "exchanges", runs);
    const double emulatedInstant = runChild ("emulated", 0, "transfer", runs)["transfer"];
    const double hidrawInstant = runChild ("hidraw", 0, "transfer", runs)["transfer"];
    const double emulatedPaced = runChild ("emulated", pacedFrameMs, "transfer", runs)["transfer"];
    const double hidrawPaced = runChild ("hidraw", pacedFrameMs, "transfer", runs)["transfer"];

    const double hidapiRate = hidrawExchanges["hidapi"], hidgateRate = hidrawExchanges["hidgate"];

    std::printf ("%d exchanges each; 256 KiB transfers, best of %d\n", exchanges, runs);
    std::printf ("                                  emulated hidgate   hidapi hidgate over hidraw\n");
    std::printf ("exchanges, device answers at once %-18s %s (hidapi alone %s)\n",
                 perSecond (emulatedExchanges["hidgate"]).c_str(), perSecond (hidgateRate).c_str(), perSecond (hidapiRate).c_str());
    std::printf ("transfer, device answers at once  %-18s %s\n", seconds (emulatedInstant).c_str(), seconds (hidrawInstant).c_str());
    std::printf ("transfer, %d ms per report         %-18s %s\n", pacedFrameMs, seconds (emulatedPaced).c_str(), seconds (hidrawPaced).c_str());

    if (hidapiRate > 0 && hidgateRate > 0)
        std::printf ("our layer above hidapi: %.1f us per exchange (%.1f us through the hidgate, %.1f us hidapi alone)\n",
                     1e6 / hidgateRate - 1e6 / hidapiRate, 1e6 / hidgateRate, 1e6 / hidapiRate);

    const bool ok = emulatedExchanges["hidgate"] > 0 && hidgateRate > 0 && hidapiRate > 0
                 && emulatedInstant > 0 && hidrawInstant > 0 && emulatedPaced > 0 && hidrawPaced > 0;
    return ok ? 0 : 1;
}
