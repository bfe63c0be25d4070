// The shipped program (with the hidapi hidgate beside it) driven through its
// window as a person uses it, with controllers at the kernel's interface:
// hidapi's hidraw backend and libudev find, open, write and read them as real
// ones. The test program runs under kmx-hidbed, and so does the program it
// starts; the controllers are plugged and unplugged on the bed's control lines.
#include "OverHidraw.h"

using namespace e2e;
using namespace hidraw;
using namespace testsupport::states;
using testsupport::ProgramRunner;

TEST_F (OverHidraw, WholeUpdateEndsCompleteWithEverySegmentByteEqual)
{
    // The controller is plugged before the program starts, so the program finds it at once.
    ASSERT_TRUE (hidraw::testbed::command ("plug q7"));
    ProgramFolder folder (runName(), true, {});
    ASSERT_TRUE (folder.isReady());

    ProgramRunner program;
    const auto w = startProgram (program, folder);
    ASSERT_NE (w, 0u) << noWindow (program);

    // A failed assertion inside a helper only returns from that helper, so HasFatalFailure stops
    // the test here.
    startUpdate (program, w);
    if (HasFatalFailure()) return;

    // An empty result means the Updating screen was never seen within the 60 s.
    const auto fills = watchUpdating (program, w, 60000);
    EXPECT_FALSE (fills.isEmpty()) << "the Updating screen never showed";
    ASSERT_TRUE (waitForScreen (program, w, "Complete", Complete, true, 60000));
    ASSERT_TRUE (clickAway (program, w, rightButton(), Complete, true));
    EXPECT_TRUE (exitsWithZero (program));

    // The bed's records must match every package segment byte for byte and show the finished
    // transfer, not only the Complete screen.
    EXPECT_TRUE (hidraw::holdsWholePackage ("q7", folder.file ("KMX-Q7_UP.upd")));
    expectOnlyWholeReports ("q7");
}

TEST_F (OverHidraw, PulledMidSlicesEndsFailedThenAStartAgainCompletes)
{
    // Segment 2 has over a thousand slices; the controller goes at the 500th.
    ProgramFolder folder (runName(), true, {});
    ASSERT_TRUE (folder.isReady());
    // The fault line goes into a scenario file in the run's folder, and the bed is told its path
    // on the plug line.
    ASSERT_TRUE (hidraw::testbed::command ("plug q7 scenario=" + scenario (folder, "fault slice 2 500 remove\n")));

    {
        ProgramRunner program;
        const auto w = startProgram (program, folder);
        ASSERT_NE (w, 0u) << noWindow (program);

        startUpdate (program, w);
        if (HasFatalFailure()) return;

        ASSERT_TRUE (waitForScreen (program, w, "Failed", Failed, true, 60000));
        ASSERT_TRUE (clickAway (program, w, rightButton(), Failed, true));
        EXPECT_TRUE (exitsWithZero (program));
        // After the pull the device must never have been told the transfer finished.
        EXPECT_TRUE (hidraw::testbed::deviceFolder ("q7").getChildFile ("start.txt").loadFileAsString().contains ("finished 0"));
    }

    // The controller back in update mode (a fresh one: its records start
    // empty), and the program started again: the whole firmware goes over.
    ASSERT_TRUE (hidraw::testbed::command ("plug q7"));

    // A second program in the same folder reads the same package, so the check below compares
    // against the same firmware.
    ProgramRunner again;
    const auto w = startProgram (again, folder);
    ASSERT_NE (w, 0u) << noWindow (again);

    startUpdate (again, w);
    if (HasFatalFailure()) return;

    // 90 s are allowed here for the whole firmware, against 60 s for the run that fails early.
    ASSERT_TRUE (waitForScreen (again, w, "Complete", Complete, true, 90000));
    ASSERT_TRUE (clickAway (again, w, rightButton(), Complete, true));
    EXPECT_TRUE (exitsWithZero (again));

    EXPECT_TRUE (hidraw::holdsWholePackage ("q7", folder.file ("KMX-Q7_UP.upd")));
    expectOnlyWholeReports ("q7");
}

TEST_F (OverHidraw, PluggedAfterNotRecognizedTurnsReadyAndCompletes)
{
    ProgramFolder folder (runName(), true, {});
    ASSERT_TRUE (folder.isReady());

    ProgramRunner program;
    const auto w = startProgram (program, folder);
    ASSERT_NE (w, 0u) << noWindow (program);

    ASSERT_TRUE (waitForScreen (program, w, "SelectLanguage", SelectLanguage, true, 10000));
    ASSERT_TRUE (clickAway (program, w, rightButton(), SelectLanguage, true));
    // With no controller plugged, the program stops on NotRecognized after the language is chosen.
    ASSERT_TRUE (waitForScreen (program, w, "NotRecognized", NotRecognized, true, 10000));

    ASSERT_TRUE (hidraw::testbed::command ("plug q7"));
    // Plugging while NotRecognized shows must turn the same running program to Ready, with no
    // restart.
    ASSERT_TRUE (waitForScreen (program, w, "ReadyAfterArrival", Ready, true, 30000));
    ASSERT_TRUE (clickAway (program, w, rightButton(), Ready, true));

    // Once Ready is clicked, the update runs on to Complete with no startUpdate call.
    ASSERT_TRUE (waitForScreen (program, w, "Complete", Complete, true, 90000));
    ASSERT_TRUE (clickAway (program, w, rightButton(), Complete, true));
    EXPECT_TRUE (exitsWithZero (program));

    EXPECT_TRUE (hidraw::holdsWholePackage ("q7", folder.file ("KMX-Q7_UP.upd")));
}

TEST_F (OverHidraw, TwoControllersOneUpdatedWholeTheOtherAndAnUnknownDeviceUntouched)
{
    ASSERT_TRUE (hidraw::testbed::command ("plug q7"));
    ASSERT_TRUE (hidraw::testbed::command ("plug second"));
    // A third device with a vendor and product the program does not know is plugged beside the two
    // controllers.
    ASSERT_TRUE (hidraw::testbed::command ("plug other vendor=0x1234 product=0x5678 manufacturer=Other product_name=Keyboard"));

    ProgramFolder folder (runName(), true, {});
    ASSERT_TRUE (folder.isReady());

    ProgramRunner program;
    const auto w = startProgram (program, folder);
    ASSERT_NE (w, 0u) << noWindow (program);

    startUpdate (program, w);
    if (HasFatalFailure()) return;

    ASSERT_TRUE (waitForScreen (program, w, "Complete", Complete, true, 90000));
    ASSERT_TRUE (clickAway (program, w, rightButton(), Complete, true));
    EXPECT_TRUE (exitsWithZero (program));

    const auto package = folder.file ("KMX-Q7_UP.upd");
    // Which of the two controllers the program updates is not fixed, so the test first asks
    // whether q7 holds the whole package and names the other one untouched.
    const bool firstUpdated = hidraw::holdsWholePackage ("q7", package);
    const juce::String updated = firstUpdated ? "q7" : "second";
    const juce::String untouched = firstUpdated ? "second" : "q7";

    EXPECT_TRUE (hidraw::holdsWholePackage (updated, package));
    // Neither the controller left out nor the unknown device may have received a single report.
    EXPECT_EQ (hidraw::testbed::reportCount (untouched, "written"), 0) << untouched << " was written to";
    EXPECT_EQ (hidraw::testbed::reportCount ("other", "written"), 0) << "the unknown device was written to";
    expectOnlyWholeReports (updated);
}

TEST_F (OverHidraw, AnUnknownDeviceAloneIsNotRecognizedAndLeftAlone)
{
    // Only a device the program does not know is attached.
    ASSERT_TRUE (hidraw::testbed::command ("plug other vendor=0x1234 product=0x5678"));
    ProgramFolder folder (runName(), true, {});
    ASSERT_TRUE (folder.isReady());

    ProgramRunner program;
    const auto w = startProgram (program, folder);
    ASSERT_NE (w, 0u) << noWindow (program);

    ASSERT_TRUE (waitForScreen (program, w, "SelectLanguage", SelectLanguage, true, 10000));
    ASSERT_TRUE (clickAway (program, w, rightButton(), SelectLanguage, true));
    ASSERT_TRUE (waitForScreen (program, w, "NotRecognized", NotRecognized, true, 10000));
    ASSERT_TRUE (clickAway (program, w, rightButton(), NotRecognized, true));   // Close
    EXPECT_TRUE (exitsWithZero (program));

    // Even though the device was listed, the program must never have written to it.
    EXPECT_EQ (hidraw::testbed::reportCount ("other", "written"), 0);
}
