// A recorded session played back by the emulated controller: answers as
// recorded until a report differs, the end of a recording, and recordings
// that cannot be used.

#include "EmulatorFixture.h"

#include <cstdio>
#include <fstream>

#include <juce_core/juce_core.h>

using namespace emulatortest;
using Replay = EmulatorFixture;

namespace
{
std::string hexOf (const Report& r)
{
    std::string s;
    char cell[4];
    for (auto b : r)
    {
        std::snprintf (cell, sizeof (cell), s.empty() ? "%02X" : " %02X", b);
        s += cell;
    }
    return s;
}

struct RecordingFile
{
    explicit RecordingFile (const std::string& text)
    {
        std::ofstream (path) << text;
    }

    ~RecordingFile() { std::remove (path.c_str()); }

    const std::string path = juce::File::createTempFile ("recording.txt").getFullPathName().toStdString();
};
}

TEST_F (Replay, ReplayAnnouncesTheRecordedDeviceAndAnswersAsRecordedUntilAReportDiffers)
{
    Package p;
    p.set (0, 70, true);
    const auto start = startReport (p);
    auto slices = sliceReports (1, p.data[0]);

    // As the hidapi hidgate writes it; device 2's lines are not played, and
    // the answers carry bytes the emulator itself would never send.
    Report accepted {}, proceed {}, unasked {};
    accepted[0] = 0xF8;
    accepted[63] = 0x5A;
    proceed[0] = 0xF9;
    proceed[1] = 42;
    unasked[0] = 0x01;
    unasked[1] = 0x02;
    const RecordingFile recording (
        "# hidgate transcript, written by the hidapi hidgate\n"
        "device 2 type 14 version 999 vendor 0x3F5A product 0x0E07 @0.000\n"
        "# \"KMX\" \"KMX-Q7\" at /dev/hidraw3\n"
        "device 7 type 14 version 107 vendor 0x3F5A product 0x0E07 release 0x0107 interface 0 usage_page 0xFF00 @0.010\n"
        "< 7 "
        + hexOf (unasked) + " @0.500\n"
                            "> 7 "
        + hexOf (start) + " @1.000\n"
                          "< 2 "
        + hexOf (proceed) + " @1.500\n"
                            "< 7 "
        + hexOf (accepted) + " @2.125\n"
                             "> 7 "
        + hexOf (segmentReport (1)) + "\n"   // without times, as older transcripts
                                      "< 7 "
        + hexOf (proceed) + "\n"
                            "> 7 "
        + hexOf (slices[0]) + " @4.000\n"
                              "< 7 F9 01 @5.000\n"   // shorter than a report: the rest is 0
                              "> 7 "
        + hexOf (slices[1]) + " @6.000\n"
                              "< 7 FE 64 @7.000\n"
                              "gone 7 @8.000\n");

    HID_Stop();
    std::string error;
    ASSERT_TRUE (emu::applyScenario ("answer_delay_ms 0\nreplay " + recording.path + "\n", &error)) << error;
    HID_Start();

    EXPECT_EQ (emu::attachedDevices(), (std::vector<int> { 1 }));
    int version[2] = { 0, 0 };
    HID_GetFirmwareVersion (14, version, 1);
    EXPECT_EQ (version[0], 107);

    // Input recorded before the first report comes right after the start.
    ASSERT_TRUE (sink.waitFor (1));
    unsigned char first[256] {};
    int length = 256;
    HID_Input (1, first, &length);
    EXPECT_EQ (std::vector<std::uint8_t> (first, first + length), std::vector<std::uint8_t> (unasked.begin(), unasked.end()));

    EXPECT_EQ (exchange (start), std::vector<std::uint8_t> (accepted.begin(), accepted.end()));
    EXPECT_EQ (exchange (segmentReport (1)), std::vector<std::uint8_t> (proceed.begin(), proceed.end()));

    // The first slice with one byte changed: no answer, once said on standard
    // error, and nothing more, not even to the recorded report.
    auto changed = slices[0];
    changed[10] ^= 1;
    testing::internal::CaptureStderr();
    EXPECT_TRUE (exchange (changed).empty());
    EXPECT_TRUE (exchange (slices[0]).empty());
    const auto said = testing::internal::GetCapturedStderr();

    EXPECT_NE (said.find ("report 3 differs from the recording (its line 11)"), std::string::npos) << said;
    EXPECT_NE (said.find ("written:  " + hexOf (changed)), std::string::npos) << said;
    EXPECT_EQ (said.find ("report 4"), std::string::npos) << said;
    EXPECT_EQ (emu::received().replayStoppedAt, 3);

    // The peer still followed: the start and the bytes taken are there to see.
    EXPECT_EQ (emu::received().start.version, 123);
}

TEST_F (Replay, ReplayFollowsToTheEndOfTheRecordingAndRemovesTheDeviceWhereItWent)
{
    const RecordingFile recording ("> 1 " + hexOf (finishReport()) + "\n< 1 FC 64\n");
    ASSERT_TRUE (emu::applyScenario ("replay " + recording.path + "\n"));

    // An older transcript names no device: the default controller plays it.
    int version[2] = { 0, 0 };
    HID_GetFirmwareVersion (14, version, 1);
    EXPECT_EQ (version[0], emu::defaultFirmware);

    EXPECT_EQ (code (finishReport()), 0xFC);
    testing::internal::CaptureStderr();
    EXPECT_EQ (code (finishReport()), 0);
    EXPECT_NE (testing::internal::GetCapturedStderr().find ("report 2 comes after the end of the recording, which holds 1 reports"),
               std::string::npos);

    // A controller that went away after its last answer does so again, as
    // long after the report as it did.
    const RecordingFile leaving ("> 1 " + hexOf (finishReport()) + " @10.000\n< 1 FC 64 @11.000\ngone 1 @510.000\n");
    ASSERT_TRUE (emu::applyScenario ("replay " + leaving.path + "\n"));
    const auto posted = sink.count();
    HID_Write (1, finishReport().data(), 64);
    ASSERT_TRUE (sink.waitFor (posted + 1));
    EXPECT_EQ (sink.all()[posted].message, testInput);
    unsigned char answer[256] {};
    int length = 256;
    HID_Input (1, answer, &length);
    EXPECT_EQ (answer[0], 0xFC);

    ASSERT_TRUE (sink.waitFor (posted + 2));
    EXPECT_EQ (sink.all()[posted + 1].message, testRemoval);
    EXPECT_TRUE (emu::attachedDevices().empty());
}

TEST_F (Replay, ReplayThatCannotBeUsedChangesNothing)
{
    const RecordingFile good ("> 1 F2\n< 1 FC 64\n");
    const RecordingFile answersOnly ("device 1 type 14 version 105\n< 1 F8\n");
    const RecordingFile badByte ("> 1 F2\n< 1 FC 6\n");

    const struct
    {
        std::string scenario, error;
    } cases[] {
        { "replay " + good.path + "_missing\n", "line 1: replay " + good.path + "_missing: cannot be read" },
        { "replay " + answersOnly.path + "\n", "holds no report to a device" },
        { "replay " + badByte.path + "\n", "line 2: not a byte in hex: 6" },
        { "device 14 105\nreplay " + good.path + "\n", "do not go with it" },
        { "replay " + good.path + "\nfault start none\n", "do not go with it" },
    };

    for (const auto& c : cases)
    {
        std::string error;
        EXPECT_FALSE (emu::applyScenario (c.scenario, &error)) << c.scenario;
        EXPECT_NE (error.find (c.error), std::string::npos) << error;
    }

    // Nothing replays: the emulator's own peer answers.
    EXPECT_EQ (code (finishReport()), 0xFA);
}
