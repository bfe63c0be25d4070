// A session with a controller at the kernel's interface, recorded by the
// hidapi hidgate (record_transcript in its device table), played back by the
// emulated controller: the program sends the same reports again, report for
// report, and the firmware arrives whole both times.
#include "OverHidraw.h"

#include <cstdlib>

using namespace e2e;
using namespace hidraw;
using namespace testsupport::states;
using testsupport::ProgramRunner;

namespace
{
class RecordOverHidraw : public OverHidraw
{
protected:
    // A whole update through the window, from start to Complete.
    void updateToComplete (const ProgramFolder& folder)
    {
        ProgramRunner program;
        const auto w = startProgram (program, folder);
        ASSERT_NE (w, 0u) << noWindow (program);

        startUpdate (program, w);
        if (HasFatalFailure()) return;

        ASSERT_TRUE (waitForScreen (program, w, "Complete", Complete, true, 90000));
        ASSERT_TRUE (clickAway (program, w, rightButton(), Complete, true));
        EXPECT_TRUE (exitsWithZero (program));
    }
};
}

TEST_F (RecordOverHidraw, ARecordedSessionReplaysThroughTheEmulatorToTheSameBytes)
{
    ASSERT_TRUE (testbed::command ("plug q7"));

    ProgramFolder recorded (runName() + "-recorded", true, {});
    ASSERT_TRUE (recorded.isReady());
    ASSERT_TRUE (recorded.file ("hidgate-devices.txt").replaceWithText ("0x3F5A 0x0E07 14 version=bcd\n"
                                                                        "record_transcript session.txt\n"));
    updateToComplete (recorded);
    if (HasFatalFailure()) return;

    const auto package = recorded.file ("KMX-Q7_UP.upd");
    ASSERT_TRUE (holdsWholePackage ("q7", package));
    const auto session = recorded.file ("session.txt");
    ASSERT_TRUE (session.loadFileAsString().contains ("device 1 type 14 version 105 vendor 0x3F5A product 0x0E07"))
        << session.loadFileAsString().substring (0, 600);
    ASSERT_TRUE (testbed::command ("unplug q7"));

    // The same program with the emulated controller beside it, which plays
    // the recording back: every report must equal the recorded one.
    ::setenv ("KMX_TEST_HIDGATE", KMX_EMULATED_HIDGATE, 1);
    ProgramFolder replayed (runName() + "-replayed", true, "replay " + session.getFullPathName() + "\n"
                                                                                                   "record_segments replayed-segment-\n"
                                                                                                   "record_start replayed-start.txt\n");
    ::unsetenv ("KMX_TEST_HIDGATE");
    ASSERT_TRUE (replayed.isReady());

    updateToComplete (replayed);
    if (HasFatalFailure()) return;

    const auto log = replayed.file ("program.log").loadFileAsString();
    EXPECT_FALSE (log.contains ("replay of")) << log;
    EXPECT_TRUE (replayed.file ("replayed-start.txt").loadFileAsString().contains ("finished 1"));

    const auto segments = readSegments (package);
    ASSERT_TRUE (segments.valid);

    for (int i = 0; i < 8; ++i)
    {
        juce::MemoryBlock again;
        replayed.file ("replayed-segment-" + juce::String (i + 1) + ".bin").loadFileAsData (again);
        EXPECT_TRUE (again.getSize() == segments.data[i].getSize()
                     && (again.isEmpty() || std::memcmp (again.getData(), segments.data[i].getData(), again.getSize()) == 0))
            << "segment " << (i + 1) << ": replayed " << again.getSize() << " bytes";
    }
}
