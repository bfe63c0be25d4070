// The update guard on Windows, through the update session: what it asks of
// the system, seen through the guard's seam for the Windows calls.
#include <gtest/gtest.h>

#include "GuardedUpdate.h"

#include <string>
#include <vector>

using namespace kmx;

namespace
{
using guardtest::sliceFault;
using guardtest::Update;
namespace emu = guardtest::emu;

// Only this variable's address is used: it is the window handle that describeWindow hands the
// guard, and RecordingCalls compares each handle it gets against it to record "window" or "other".
int windowStandIn;

// Records each call, in order, and answers as the system does.
struct RecordingCalls final : UpdateGuard::WindowsCalls
{
    std::vector<std::string> calls;

    // Records the flags as hex and answers esContinuous as the earlier state, so the guard's later
    // restore can be checked in the recorded list.
    juce::uint32 setThreadExecutionState (juce::uint32 flags) override
    {
        calls.push_back ("state " + juce::String::toHexString ((int) flags).toStdString());
        return UpdateGuard::esContinuous;
    }

    bool shutdownBlockReasonCreate (void* window, const juce::String& reason) override
    {
        calls.push_back (std::string ("reason ") + (window == &windowStandIn ? "window " : "other ") + reason.toStdString());
        return true;
    }

    bool shutdownBlockReasonDestroy (void* window) override
    {
        calls.push_back (std::string ("no reason ") + (window == &windowStandIn ? "window" : "other"));
        return true;
    }
};

// An update whose session names its window for the guard, and which copies the calls recorded so
// far the moment the session shows Updating.
struct WatchedUpdate : Update
{
    explicit WatchedUpdate (RecordingCalls& c) : calls (c)
    {
        session->describeWindow = [] (UpdateGuard::Request& request) {
            request.title = "Updater Program";
            request.window = &windowStandIn;
        };

        // The copy holds what the guard had asked for by the time the session reached Updating;
        // the full list, releases included, stays in calls.calls.
        onUpdating = [this] { atUpdating = calls.calls; };
    }

    RecordingCalls& calls;
    std::vector<std::string> atUpdating;
};

// The order of taking: the execution state first, then a block reason whose text begins with the
// title set by describeWindow, then a colon.
const std::vector<std::string> taken { "state 80000001",
                                       "reason window Updater Program: The firmware of the KMX-Q7 is being written; "
                                       "stopping now would leave it in update mode." };

// The release runs in reverse: the shutdown reason goes first, then the execution state is set
// again.
const std::vector<std::string> takenAndReleased { taken[0], taken[1], "no reason window", "state 80000000" };
}

TEST (UpdateGuardWin32, AwakeAndShutdownReasonFromUpdatingUntilTheTransferEnds)
{
    struct Case
    {
        const char* name;
        bool fail;
        ScreenState outcome;
    };

    for (const auto& c : { Case { "complete", false, ScreenState::Complete },
                           Case { "failed", true, ScreenState::Failed } })
    {
        SCOPED_TRACE (c.name);
        RecordingCalls calls;
        // The seam is declared before the update, so the guard's Windows calls reach calls from
        // the start. Destruction runs in reverse order, so the update ends first, while the seam
        // is still in place.
        UpdateGuard::ScopedWindowsCalls seam (calls);
        WatchedUpdate update (calls);

        // A wrong code on slice 1 makes the transfer fail; the expected calls are the same as on
        // success.
        if (c.fail)
            emu::addFault (sliceFault (1, emu::FaultKind::WrongCode, 0xFA));

        EXPECT_EQ (update.run(), c.outcome);
        EXPECT_EQ (update.atUpdating, taken);
        EXPECT_EQ (calls.calls, takenAndReleased);
        EXPECT_FALSE (update.session->isHoldingOff());
    }
}

TEST (UpdateGuardWin32, AQuitWhileUpdatingRestoresEverythingBeforeTheProgramEnds)
{
    RecordingCalls calls;
    UpdateGuard::ScopedWindowsCalls seam (calls);
    WatchedUpdate update (calls);

    // Slice 0 gets no answer, so the transfer stays in Updating until Cancel.
    emu::addFault (sliceFault (0, emu::FaultKind::NoAnswer));
    update.session->okPressed();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return update.session->getState() == ScreenState::Updating; }));
    EXPECT_EQ (update.atUpdating, taken);

    // Cancel while Updating quits the program. One quit, with holdingOff already false at that
    // moment, shows the release came before the quit.
    update.session->cancelPressed();

    EXPECT_EQ (update.quits, 1);
    EXPECT_FALSE (update.holdingOffAtQuit);
    EXPECT_EQ (calls.calls, takenAndReleased);
}
