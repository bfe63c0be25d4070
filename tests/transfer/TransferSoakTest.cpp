// Many whole transfers against the emulated controller, each with faults
// drawn at random from the controller's fault kinds and the transfer's
// steps, and short time-outs. Each outcome is predicted by a small model of
// the transfer's rules, written here apart from the worker: the final state,
// which segments reached the controller whole, and whether it was asked to
// finish.
//
// Whether an answer counts as late must not depend on the machine's speed:
// a late answer is held back until the transfer has ended (the test's own
// step), and a prompt one comes within a small fraction of the time-out.
//
//   KMX_SOAK_TRANSFERS  how many transfers, a whole number from 1 (default 40,
//                       the test script's run); anything else fails the test
//   KMX_SOAK_SEED       the random seed (default a fixed one; a failure prints
//                       the seed and the transfer, so that it can be run again)
//
// A longer run, for the benchmarks: see the README ("Soak").
#include <gtest/gtest.h>

#include "EmulatorControl.h"
#include "app/UpdateSession.h"
#include "device/HidCtrl.h"
#include "package/CraftedPackage.h"
#include "package/PackageLoad.h"
#include "support/MessageLoop.h"
#include "transfer/Reports.h"
#include "transfer/TransferTimings.h"
#include "ShortTimings.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>

using namespace kmx;

namespace
{
namespace emu = hidgate_emulator;

// The tests' short timings with time-outs wide enough that a prompt
// answer (at most maxPromptMs after its report) arrives in time even when
// a sanitizer and a busy machine stall the worker for a second.
kmx::TransferTimings soakTimings()
{
    auto t = testsupport::shortTimings();
    t.replyTimeoutMs = 1500;
    t.sliceReplyTimeoutMs = 1500;
    return t;
}

constexpr int maxPromptMs = 20;

// The variable's value when it is a whole decimal number from `least` to
// `most`, the fallback when it is not set, and nothing otherwise.
std::optional<long long> fromEnvironment (const char* name, long long fallback, long long least, long long most)
{
    const char* value = std::getenv (name);

    if (value == nullptr)
        return fallback;

    const std::string text (value);

    if (text.empty() || text.size() > 18 || text.find_first_not_of ("0123456789") != std::string::npos)
        return std::nullopt;

    const auto number = std::stoll (text);

    if (number < least || number > most)
        return std::nullopt;

    return number;
}

//==========================================================================
// One transfer's set-up.
struct Plan
{
    CraftedPackage package;
    int pendingPolls = 0;
    int answerDelayMs = 0;
    std::vector<emu::Fault> faults;

    std::string describe() const
    {
        std::ostringstream out;
        out << "segments";

        for (auto& r : package.records)
            out << ' ' << r.data.size() << (r.flag == 'Y' ? "" : "(off)");

        out << "; " << pendingPolls << " pending polls; answers after " << answerDelayMs << " ms; faults:";

        if (faults.empty())
            out << " none";

        for (auto& f : faults)
        {
            static const char* steps[] = { "start", "segment", "slice", "poll" };
            static const char* kinds[] = { "no answer", "code", "removal", "delay", "until" };
            out << " [" << steps[(int) f.step];

            if (f.step == emu::Step::SegmentRequest || f.step == emu::Step::Slice)
                out << ' ' << f.segment;

            if (f.step == emu::Step::Slice || f.step == emu::Step::FinishPoll)
                out << ' ' << (f.index == emu::lastSlice ? std::string ("last") : std::to_string (f.index));

            out << ' ' << kinds[(int) f.kind];

            if (f.kind == emu::FaultKind::WrongCode)
                out << " 0x" << std::hex << (int) f.code << std::dec;

            if (f.kind == emu::FaultKind::Delay)
                out << ' ' << f.delayMs << " ms";

            out << ']';
        }

        return out.str();
    }
};

Plan drawPlan (std::mt19937& random)
{
    auto below = [&random] (int n) { return (int) (random() % (unsigned) n); };

    Plan plan;
    bool anyEnabled = false;

    for (int i = 0; i < 8; ++i)
    {
        auto& r = plan.package.records[i];
        r.flag = below (4) == 0 ? 'N' : 'Y';
        // Mostly one to five slices, sometimes empty or exactly a slice.
        const int pick = below (10);
        r.data.resize ((size_t) (pick == 0 ? 0 : pick == 1 ? Reports::sliceSize
                                                           : 1 + below (5 * Reports::sliceSize)));

        for (size_t k = 0; k < r.data.size(); ++k)
            r.data[k] = (std::uint8_t) random();

        anyEnabled = anyEnabled || (r.flag == 'Y' && ! r.data.empty());
    }

    if (! anyEnabled)
    {
        plan.package.records[0].flag = 'Y';
        plan.package.records[0].data.assign (100, 0x5A);
    }

    plan.pendingPolls = below (4);
    plan.answerDelayMs = below (3) == 0 ? 2 : 0;

    // None, one or two faults, at different steps.
    const int count = std::vector<int> { 0, 1, 1, 1, 2 }[(size_t) below (5)];

    while ((int) plan.faults.size() < count)
    {
        emu::Fault f;
        const int where = below (20);

        if (where < 2)
            f.step = emu::Step::Start;
        else if (where < 6)
            f.step = emu::Step::SegmentRequest;
        else if (where < 15)
            f.step = emu::Step::Slice;
        else
            f.step = emu::Step::FinishPoll;

        f.segment = 1 + below (8);
        const auto slices = (int) Reports::sliceCount ((std::uint32_t) plan.package.records[f.segment - 1].data.size());

        if (f.step == emu::Step::Slice)
        {
            // The last slice is always named as such, so that two faults
            // never name one report in two ways.
            f.index = (slices == 0 || below (4) == 0) ? emu::lastSlice : below (slices);
            if (f.index == slices - 1)
                f.index = emu::lastSlice;
        }
        else if (f.step == emu::Step::FinishPoll)
            f.index = below (plan.pendingPolls + 2);

        switch (below (5))
        {
            case 0: f.kind = emu::FaultKind::NoAnswer; break;
            case 1: f.kind = emu::FaultKind::Removal; break;
            case 2:
                // Prompt, or late: held until the transfer has ended (its file is the run's).
                if (below (2) == 0)
                {
                    f.kind = emu::FaultKind::Delay;
                    f.delayMs = 1 + below (maxPromptMs);
                }
                else
                {
                    f.kind = emu::FaultKind::UntilFile;
                }
                break;
            default:
            {
                f.kind = emu::FaultKind::WrongCode;
                static const std::uint8_t codes[] = { 0x00, emu::refusedCode, Reports::startAccepted, Reports::proceedAck,
                                                      Reports::segmentEndAck, Reports::segmentEndAltAck,
                                                      Reports::finishPending, Reports::finishDone };
                f.code = below (4) == 0 ? (std::uint8_t) random() : codes[below ((int) std::size (codes))];
                break;
            }
        }

        auto sameStep = [&f] (const emu::Fault& g) {
            return g.step == f.step
                && (f.step == emu::Step::Start || f.step == emu::Step::FinishPoll || g.segment == f.segment)
                && (f.step == emu::Step::Start || f.step == emu::Step::SegmentRequest || g.index == f.index);
        };

        if (std::none_of (plan.faults.begin(), plan.faults.end(), sameStep))
            plan.faults.push_back (f);
    }

    return plan;
}

//==========================================================================
// What should come of a plan, from the rules of the transfer alone.
struct Outcome
{
    ScreenState state = ScreenState::Failed;
    std::array<bool, 8> whole {};   // the segment's bytes all reached the controller
    bool finishPolled = false;

    bool operator== (const Outcome& o) const
    {
        return state == o.state && whole == o.whole && finishPolled == o.finishPolled;
    }

    std::string describe() const
    {
        std::ostringstream out;
        out << (state == ScreenState::Complete ? "Complete" : state == ScreenState::Failed ? "Failed"
                                                                                           : "not final")
            << ", whole:";

        for (int i = 0; i < 8; ++i)
            out << ' ' << (whole[(size_t) i] ? i + 1 : 0);

        out << ", finish " << (finishPolled ? "polled" : "never polled");
        return out.str();
    }
};

class Model
{
public:
    explicit Model (const Plan& p) : plan (p) {}

    Outcome predict()
    {
        Outcome o;

        for (int i = 0; i < 8; ++i)
            o.whole[(size_t) i] = plan.package.records[i].data.empty();

        if (! answered (stepAt (emu::Step::Start, 0, 0), Reports::startAccepted, { Reports::startAccepted }))
            return o;

        bool segmentsOk = true;

        for (int i = 0; i < 8 && segmentsOk; ++i)
        {
            const auto& record = plan.package.records[i];

            if (record.flag != 'Y')
                continue;

            // A request answered with any code but "proceed" skips the
            // segment, which is no failure; no answer at all is one.
            const auto* request = stepAt (emu::Step::SegmentRequest, i + 1, 0);
            std::uint8_t code = 0;

            if (! answer (request, Reports::proceedAck, code))
            {
                segmentsOk = false;
                break;
            }

            if (code != Reports::proceedAck)
                continue;

            const auto slices = (int) Reports::sliceCount ((std::uint32_t) record.data.size());

            for (int j = 0; j < slices; ++j)
            {
                const bool last = j == slices - 1;
                const auto* slice = stepAt (emu::Step::Slice, i + 1, j, last);

                // The slice's bytes are taken whatever the answer.
                if (last)
                    o.whole[(size_t) i] = true;

                const std::uint8_t usual = last ? Reports::segmentEndAck : Reports::proceedAck;

                const auto expected = last ? std::vector<std::uint8_t> { Reports::segmentEndAck, Reports::segmentEndAltAck }
                                           : std::vector<std::uint8_t> { Reports::proceedAck };

                if (! answered (slice, usual, expected))
                {
                    segmentsOk = false;
                    break;
                }
            }
        }

        // Once the start was accepted, finishing is always asked for, but
        // a controller that is gone does not hear it.
        bool finishedOk = false;

        if (! gone)
        {
            for (int k = 0; k < 100; ++k)
            {
                o.finishPolled = true;
                std::uint8_t code = 0;

                if (! answer (stepAt (emu::Step::FinishPoll, 0, k), k < plan.pendingPolls ? Reports::finishPending : Reports::finishDone, code))
                    break;

                if (code == Reports::finishDone)
                {
                    finishedOk = true;
                    break;
                }

                if (code != Reports::finishPending)
                    break;
            }
        }

        o.state = segmentsOk && finishedOk ? ScreenState::Complete : ScreenState::Failed;
        return o;
    }

private:
    const emu::Fault* stepAt (emu::Step step, int segment, int index, bool last = false) const
    {
        for (auto& f : plan.faults)
            if (f.step == step
                && (step == emu::Step::Start || step == emu::Step::FinishPoll || f.segment == segment)
                && (step == emu::Step::Start || step == emu::Step::SegmentRequest
                    || f.index == index || (last && f.index == emu::lastSlice)))
                return &f;

        return nullptr;
    }

    // The answer the program sees to a report with that fault (or none):
    // false when none comes in time (the controller is silent, late or gone).
    bool answer (const emu::Fault* fault, std::uint8_t usual, std::uint8_t& code)
    {
        code = usual;

        if (fault == nullptr)
            return true;

        switch (fault->kind)
        {
            case emu::FaultKind::NoAnswer: return false;
            case emu::FaultKind::Removal: gone = true; return false;
            case emu::FaultKind::Delay: return fault->delayMs <= maxPromptMs;
            case emu::FaultKind::WrongCode: code = fault->code; return true;
            case emu::FaultKind::UntilFile: return false;   // held until the transfer has ended
        }

        return false;
    }

    bool answered (const emu::Fault* fault, std::uint8_t usual, const std::vector<std::uint8_t>& accepted)
    {
        std::uint8_t code = 0;
        return answer (fault, usual, code) && std::find (accepted.begin(), accepted.end(), code) != accepted.end();
    }

    const Plan& plan;
    bool gone = false;
};

//==========================================================================
// The same plan run for real: a session of the program against the
// emulated controller, from Start to its final screen.
struct Run
{
    Outcome outcome;
    bool hung = false;
};

// releaseFile: a file that does not exist; a held answer comes once it does.
Run runForReal (const Plan& plan, const juce::File& packageFile, const juce::File& releaseFile)
{
    const auto bytes = plan.package.bytes();
    EXPECT_TRUE (packageFile.replaceWithData (bytes.data(), bytes.size()));
    releaseFile.deleteFile();

    emu::reset();
    emu::setAnswerDelay (plan.answerDelayMs);
    emu::setPendingFinishPolls (plan.pendingPolls);

    for (auto f : plan.faults)
    {
        if (f.kind == emu::FaultKind::UntilFile)
            f.file = releaseFile.getFullPathName().toStdString();

        emu::addFault (f);
    }

    Run run;
    {
        kmx::UpdateSession session (kmx::loadPackage (packageFile, "KMX-Q7 "), std::make_unique<kmx::HidCtrl>(), soakTimings());
        session.okPressed();

        if (session.getState() != ScreenState::Ready || ! session.getPackage().valid)
        {
            ADD_FAILURE() << "the session did not reach Ready with a valid package";
            run.hung = true;
            return run;
        }

        session.okPressed();   // Start

        // Generous: a hang, not a slow machine, is what this catches.
        run.hung = ! testsupport::pumpUntil ([&session] { return ! session.isWorkerRunning()
                                                              && (session.getState() == ScreenState::Complete
                                                                  || session.getState() == ScreenState::Failed); },
                                             60000);
        run.outcome.state = session.getState();

        // A late answer still held goes to this session, not the next.
        releaseFile.create();
        emu::waitUntilIdle (5000);
        testsupport::pumpMessages (20);
    }

    const auto received = emu::received();

    for (int i = 0; i < 8; ++i)
        run.outcome.whole[(size_t) i] = received.segmentData[i] == plan.package.records[i].data;

    run.outcome.finishPolled = received.finishPolls > 0;
    return run;
}
}

TEST (TransferSoak, RandomFaultsEndAsTheRulesSay)
{
    const auto transfersSet = fromEnvironment ("KMX_SOAK_TRANSFERS", 40, 1, 100000000);
    const auto seedSet = fromEnvironment ("KMX_SOAK_SEED", 20261212, 0, 0xffffffffLL);
    ASSERT_TRUE (transfersSet.has_value()) << "KMX_SOAK_TRANSFERS is not a whole number from 1: \"" << std::getenv ("KMX_SOAK_TRANSFERS") << '"';
    ASSERT_TRUE (seedSet.has_value()) << "KMX_SOAK_SEED is not a whole number from 0 to 2^32 - 1: \"" << std::getenv ("KMX_SOAK_SEED") << '"';
    const auto transfers = (int) *transfersSet;
    const auto seed = (std::uint32_t) *seedSet;
    std::mt19937 random (seed);

    const juce::TemporaryFile temporary (".upd");
    const juce::TemporaryFile release (".release");
    int ran = 0, faults = 0, completes = 0, fails = 0, mismatches = 0, hangs = 0;

    for (int n = 0; n < transfers && hangs == 0; ++n)
    {
        const auto plan = drawPlan (random);
        const auto expected = Model (plan).predict();
        const auto run = runForReal (plan, temporary.getFile(), release.getFile());

        ++ran;
        faults += (int) plan.faults.size();
        completes += run.outcome.state == ScreenState::Complete ? 1 : 0;
        fails += run.outcome.state == ScreenState::Failed ? 1 : 0;

        if (run.hung)
            ++hangs;

        if (run.hung || ! (run.outcome == expected))
        {
            ++mismatches;
            ADD_FAILURE() << "transfer " << n << " (seed " << seed << "): " << plan.describe()
                          << "\n  expected " << expected.describe()
                          << "\n  got      " << run.outcome.describe() << (run.hung ? " (hung)" : "");
        }
    }

    emu::reset();

    std::cout << "soak: " << ran << " of " << transfers << " transfers, seed " << seed << ", " << faults << " faults, "
              << completes << " complete, " << fails << " failed, " << mismatches << " mismatches, " << hangs << " hangs" << std::endl;

    // The run itself: every transfer ran to an end. From 20 transfers on, the
    // draw all but certainly holds both ends (each plan has no fault with
    // odds of one in five), so a run with only one kind checks too little.
    EXPECT_EQ (ran, transfers);
    EXPECT_EQ (completes + fails, ran);

    if (transfers >= 20)
    {
        EXPECT_GT (faults, 0);
        EXPECT_GT (completes, 0) << "no transfer completed";
        EXPECT_GT (fails, 0) << "no transfer failed";
    }
}
