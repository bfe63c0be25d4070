// The real program, as a person uses it: started from a folder holding it,
// the emulated controller and (or not) the update package; its window found
// by its title; clicked through xdotool; each screen read back as the
// window's pixels and compared with the program's own drawing of the
// expected screen.
#include "EndToEndFixture.h"

using namespace kmx;

using namespace e2e;
using testsupport::ProgramRunner;

namespace
{
    using kmx::ScreenState;

    using namespace testsupport::states;
}

namespace
{
    // Records what the emulator took, in files beside the program.
    const juce::String recordLines = "record_segments received-segment-\n"
                                     "record_start received-start.txt\n";

    class EndToEnd : public EndToEndFixture {};
}

TEST_F (EndToEnd, WholeUpdateWithTheMouse)
{
    ProgramFolder folder (runName(), true, recordLines);
    ASSERT_TRUE (folder.isReady());

    ProgramRunner program;
    ASSERT_NE (program.display(), nullptr);
    ASSERT_TRUE (start (program, folder));
    const auto w = openWindow (program);
    ASSERT_NE (w, 0u) << noWindow (program);

    startUpdate (program, w);
    if (HasFatalFailure()) return;

    // The bar shows and fills while the slices go out.
    const auto fills = watchUpdating (program, w, 60000);
    ASSERT_FALSE (fills.isEmpty()) << "the Updating screen never showed";
    EXPECT_GT (fills.getLast(), fills.getFirst()) << "the bar did not move";

    ASSERT_TRUE (waitForScreen (program, w, "Complete", Complete, true, 60000));
    ASSERT_TRUE (clickAway (program, w, rightButton(), Complete, true));
    EXPECT_TRUE (exitsWithZero (program));

    expectReceivedEqualsPackage (folder);
}

TEST_F (EndToEnd, ControllerRemovedDuringTheSlicesEndsOnFailed)
{
    // Segment 2 has over a thousand slices; the controller goes at the 500th.
    ProgramFolder folder (runName(), true, recordLines + "fault slice 2 500 remove\n");
    ASSERT_TRUE (folder.isReady());

    ProgramRunner program;
    ASSERT_TRUE (start (program, folder));
    const auto w = openWindow (program);
    ASSERT_NE (w, 0u) << noWindow (program);

    startUpdate (program, w);
    if (HasFatalFailure()) return;

    ASSERT_TRUE (waitForScreen (program, w, "Failed", Failed, true, 60000));
    ASSERT_TRUE (clickAway (program, w, rightButton(), Failed, true));
    EXPECT_TRUE (exitsWithZero (program));

    EXPECT_TRUE (folder.file ("received-start.txt").loadFileAsString().contains ("finished 0"));
}

TEST_F (EndToEnd, MissingPackageShowsThePackageError)
{
    ProgramFolder folder (runName(), false, {});
    ASSERT_TRUE (folder.isReady());

    ProgramRunner program;
    ASSERT_TRUE (start (program, folder));
    const auto w = openWindow (program);
    ASSERT_NE (w, 0u) << noWindow (program);

    ASSERT_TRUE (waitForScreen (program, w, "SelectLanguage", SelectLanguage, false, 10000));
    ASSERT_TRUE (clickAway (program, w, rightButton(), SelectLanguage, false));
    ASSERT_TRUE (waitForScreen (program, w, "PackageError", Ready, false, 10000));
    ASSERT_TRUE (clickAway (program, w, rightButton(), Ready, false));
    EXPECT_TRUE (exitsWithZero (program));
}

TEST_F (EndToEnd, NoControllerThenOneArrivesWithoutAClick)
{
    // No controller at first; one in update mode is plugged in when the test
    // has seen the NotRecognized screen (the emulator waits for the file).
    ProgramFolder folder (runName(), true, "no_devices\nwhen plug-now plug 14 105\n");
    ASSERT_TRUE (folder.isReady());

    ProgramRunner program;
    ASSERT_TRUE (start (program, folder));
    const auto w = openWindow (program);
    ASSERT_NE (w, 0u) << noWindow (program);

    ASSERT_TRUE (waitForScreen (program, w, "SelectLanguage", SelectLanguage, true, 10000));
    ASSERT_TRUE (clickAway (program, w, rightButton(), SelectLanguage, true));
    ASSERT_TRUE (waitForScreen (program, w, "NotRecognized", NotRecognized, true, 10000));
    ASSERT_TRUE (folder.file ("plug-now").create());
    ASSERT_TRUE (waitForScreen (program, w, "ReadyAfterArrival", Ready, true, 30000));

    ASSERT_TRUE (clickAway (program, w, leftButton(), Ready, true));   // Close
    EXPECT_TRUE (exitsWithZero (program));
}

TEST_F (EndToEnd, SecondStartDuringTheUpdateExitsAndTheFirstCompletes)
{
    // The controller holds its answer to one slice until the test has made
    // the second start, so the first is still updating when the second ends
    // (well inside the program's 10 s wait for an answer).
    ProgramFolder folder (runName(), true, recordLines + "fault slice 2 10 until second-start-done\n");
    ASSERT_TRUE (folder.isReady());

    ProgramRunner first;
    ASSERT_TRUE (start (first, folder));
    const auto w = openWindow (first);
    ASSERT_NE (w, 0u) << noWindow (first);

    startUpdate (first, w);
    if (HasFatalFailure()) return;
    ASSERT_TRUE (waitForScreen (first, w, "Updating", Updating, true, 10000, barOnWindow()));

    // A second copy of the program, from a folder of its own, so that its
    // emulator could not touch the first one's records.
    ProgramFolder secondFolder (runName() + "-second", true, {});
    ASSERT_TRUE (secondFolder.isReady());
    ProgramRunner second;
    ASSERT_TRUE (start (second, secondFolder));
    EXPECT_TRUE (exitsWithZero (second));
    ASSERT_TRUE (first.isRunning());
    EXPECT_TRUE (waitForScreen (first, w, "StillUpdating", Updating, true, 0, barOnWindow()));
    EXPECT_FALSE (folder.file ("received-start.txt").loadFileAsString().contains ("finished 1"))
        << "the transfer ended before the second start did";
    ASSERT_TRUE (folder.file ("second-start-done").create());

    ASSERT_TRUE (waitForScreen (first, w, "Complete", Complete, true, 60000));
    ASSERT_TRUE (clickAway (first, w, rightButton(), Complete, true));
    EXPECT_TRUE (exitsWithZero (first));

    expectReceivedEqualsPackage (folder);
}
