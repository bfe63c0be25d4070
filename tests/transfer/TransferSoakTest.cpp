// Many whole transfers against the emulated controller, each with faults
// drawn at random from the controller's fault kinds and the transfer's
// steps, and the tests' short time-outs. Each outcome is predicted by a small model of
// the transfer's rules, written here apart from the worker: the final state,
// which segments reached the controller whole, and whether it was asked to
// finish.
//
//   KMX_SOAK_TRANSFERS  how many transfers (default 40, the test script's run)
//   KMX_SOAK_SEED       the random seed (default a fixed one; a failure prints
//                       the seed and the transfer, so that it can be run again)
//
// A longer run, for the benchmarks: see the README ("Soak").
#include <gtest/gtest.h>

#include "EmulatorControl.h"
#include "app/UpdateSession.h"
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
#include <random>
#include <sstream>

using namespace kmx;

namespace
{
    namespace emu = hidgate_emulator;

    // A delay that outlasts either time-out by far, and one well inside them.
    const int lateMs = testsupport::shortTimings().sliceReplyTimeoutMs + 300;
    constexpr int maxPromptMs = 40;

    int fromEnvironment (const char* name, int fallback)
    {
        const char* value = std::getenv (name);
        return value != nullptr && *value != 0 ? std::atoi (value) : fallback;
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
            r.data.resize ((size_t) (pick == 0 ? 0 : pick == 1 ? Reports::sliceSize : 1 + below (5 * Reports::sliceSize)));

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
                case 0:  f.kind = emu::FaultKind::NoAnswer; break;
                case 1:  f.kind = emu::FaultKind::Removal; break;
                case 2:  f.kind = emu::FaultKind::Delay; f.delayMs = below (2) == 0 ? 1 + below (maxPromptMs) : lateMs; break;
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

            auto sameStep = [&f] (const emu::Fault& g)
            {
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
            out << (state == ScreenState::Complete ? "Complete" : state == ScreenState::Failed ? "Failed" : "not final")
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

                    if (! answered (slice, usual, last ? std::vector<std::uint8_t> { Reports::segmentEndAck, Reports::segmentEndAltAck }
                                                       : std::vector<std::uint8_t> { Reports::proceedAck }))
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
                case emu::FaultKind::NoAnswer:  return false;
                case emu::FaultKind::Removal:   gone = true; return false;
                case emu::FaultKind::Delay:     return fault->delayMs <= maxPromptMs;
                case emu::FaultKind::WrongCode: code = fault->code; return true;
                case emu::FaultKind::UntilFile: break;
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

    Run runForReal (const Plan& plan, const juce::File& packageFile)
    {
        const auto bytes = plan.package.bytes();
        EXPECT_TRUE (packageFile.replaceWithData (bytes.data(), bytes.size()));

        emu::reset();
        emu::setAnswerDelay (plan.answerDelayMs);
        emu::setPendingFinishPolls (plan.pendingPolls);

        for (auto& f : plan.faults)
            emu::addFault (f);

        Run run;
        {
            kmx::UpdateSession session (kmx::loadPackage (packageFile, "KMX-Q7 "));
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

            // A late answer still on its way goes to this session, not the next.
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
    const int transfers = fromEnvironment ("KMX_SOAK_TRANSFERS", 40);
    const auto seed = (std::uint32_t) fromEnvironment ("KMX_SOAK_SEED", 20261212);
    std::mt19937 random (seed);

    WorkerTimings::use (testsupport::shortTimings());

    const juce::TemporaryFile temporary (".upd");
    int faults = 0, completes = 0, mismatches = 0, hangs = 0;

    for (int n = 0; n < transfers && hangs == 0; ++n)
    {
        const auto plan = drawPlan (random);
        const auto expected = Model (plan).predict();
        const auto run = runForReal (plan, temporary.getFile());

        faults += (int) plan.faults.size();
        completes += run.outcome.state == ScreenState::Complete ? 1 : 0;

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

    WorkerTimings::restoreDefaults();
    emu::reset();

    std::cout << "soak: " << transfers << " transfers, seed " << seed << ", " << faults << " faults, "
              << completes << " complete, " << mismatches << " mismatches, " << hangs << " hangs" << std::endl;
}
