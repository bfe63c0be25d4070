// Scenario texts as the emulated controller reads and applies them: what each
// line sets, a text that is not understood, numbers, timed events and steps
// that wait for a file.

#include "EmulatorFixture.h"

#include <juce_core/juce_core.h>

using namespace emulatortest;
using ScenarioParser = EmulatorFixture;

TEST_F (ScenarioParser, ScenarioTextSetsDevicesFaultsAndRecordFiles)
{
    // createTempFile only picks an unused name in the temp folder; createDirectory makes it the
    // folder that every record line below points into, so all three record files land together and
    // are removed together at the end.
    const auto dir = juce::File::createTempFile ("hidgate-scenario");
    ASSERT_TRUE (dir.createDirectory());
    const std::string base = dir.getFullPathName().toStdString();

    // A '#' starts a comment both on a line of its own and after a line's values. Each record path
    // is built from base, so the emulator writes segment files as base/segmentN.bin, the
    // transcript and the start record inside dir.
    const std::string text =
        "# two controllers, the first answering slowly at its start\n"
        "device 14 105\n"
        "device 14 106   # a second one\n"
        "answer_delay_ms 0\n"
        "pending_finish_polls 1\n"
        "fault slice 1 last code 0xFB\n"
        "record_segments "
        + base + "/segment\n"
                 "record_transcript "
        + base + "/transcript.txt\n"
                 "record_start "
        + base + "/start.txt\n";

    std::string error;
    // The parser's message goes into error, so a failed apply shows why in the test output.
    ASSERT_TRUE (emu::applyScenario (text, &error)) << error;
    // Devices are numbered from 1 in the order of their device lines, whatever their type or
    // version.
    EXPECT_EQ (emu::attachedDevices(), (std::vector<int> { 1, 2 }));

    Package p;
    p.set (0, 100, true);
    p.set (1, 10, true);
    const auto codes = transfer (p);
    // Each code is one answer to one report the transfer sent. The 0xFB in fourth place is the
    // code the fault line puts on slice 1's last answer, and the transfer must still go on to the
    // end.
    EXPECT_EQ (codes, (std::vector<std::uint8_t> { 0xF8, 0xF9, 0xF9, 0xFB, 0xF9, 0xFE, 0xF7, 0xFC }));

    // Segment files are numbered from 1 while Package counts from 0, so segment1.bin must hold
    // p.data[0] byte for byte.
    const auto flashed = dir.getChildFile ("segment1.bin");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (flashed.loadFileAsData (bytes));
    EXPECT_EQ (std::vector<std::uint8_t> ((const std::uint8_t*) bytes.getData(), (const std::uint8_t*) bytes.getData() + bytes.getSize()),
               p.data[0]);
    // The second package segment was set to 10 bytes. No segment3.bin may exist, because only two
    // segments were set.
    EXPECT_EQ (dir.getChildFile ("segment2.bin").getSize(), 10);
    EXPECT_FALSE (dir.getChildFile ("segment3.bin").exists());

    // The devices first, then every report with its time.
    juce::StringArray all, lines;
    // Only lines starting with '>' (a report sent) or '<' (its answer) are counted; device lines
    // and any others are left out.
    dir.getChildFile ("transcript.txt").readLines (all);
    for (const auto& line : all)
        if (line.startsWith (">") || line.startsWith ("<"))
            lines.add (line);
    // Joining with "\n" lets a search for "\ndevice" or "\n> 1 F0" match only at the start of a
    // line, not inside one.
    const auto written = all.joinIntoString ("\n");
    EXPECT_TRUE (written.contains ("\ndevice 1 type 14 version 105 @"));
    EXPECT_TRUE (written.contains ("\ndevice 2 type 14 version 106 @"));
    EXPECT_LT (written.indexOf ("\ndevice 2"), written.indexOf ("\n> 1 F0"));
    // 8 answers were returned, so 8 reports sent plus 8 answers makes 16 lines.
    ASSERT_EQ (lines.size(), 16);
    EXPECT_TRUE (lines[0].startsWith ("> 1 F0 00 07 B0"));
    EXPECT_TRUE (lines[1].startsWith ("< 1 F8"));
    // The last word of an answer line is its time, written after '@'.
    EXPECT_TRUE (lines[1].fromLastOccurrenceOf (" ", false, false).startsWith ("@"));

    // The start record must hold the version, each segment's enabled flag, length and checksum as
    // the start report gave them, and whether the transfer finished.
    const auto start = dir.getChildFile ("start.txt").loadFileAsString();
    EXPECT_TRUE (start.contains ("version 123"));
    EXPECT_TRUE (start.contains ("segment 1 enabled 1 length 100 checksum " + juce::String (p.checksum[0])));
    EXPECT_TRUE (start.contains ("finished 1"));

    HID_Finalize();   // closes the transcript before the folder goes
    dir.deleteRecursively();
}

// A scenario is applied whole or not at all. Each text holds one line the parser must reject,
// after a valid no_devices line. Because the fixture's single device is still attached afterwards,
// not even the valid line took effect.
TEST_F (ScenarioParser, ScenarioWithAnUnknownLineChangesNothing)
{
    for (const std::string text : { "device 14\n", "fault slice 1 second none\n", "fault start explode\n",
                                    "at soon unplug 1\n", "colour blue\n" })
    {
        std::string error;
        EXPECT_FALSE (emu::applyScenario ("no_devices\n" + text, &error)) << text;
        EXPECT_FALSE (error.empty());
        EXPECT_EQ (emu::attachedDevices(), (std::vector<int> { 1 })) << text;
    }
}

// Worked through: 0105 reads as 105; 0x10 as 16; 0X6b as 6×16+11 = 107; 09 as 9, which would be
// invalid as octal; and -0x2 as -2.
TEST_F (ScenarioParser, ScenarioNumbersAreDecimalOrHexadecimal)
{
    // A leading zero is a decimal number's, not octal.
    ASSERT_TRUE (emu::applyScenario ("device 14 0105\ndevice 0x10 0X6b\ndevice 09 -0x2\n"));

    int version = 0;
    // Versions are looked up by device type, so the three types 14, 16 and 9 each give back their
    // own version.
    ASSERT_EQ (HID_GetFirmwareVersion (14, &version, 1), 1);
    EXPECT_EQ (version, 105);
    EXPECT_EQ (HID_GetDeviceType (2), 16);
    ASSERT_EQ (HID_GetFirmwareVersion (16, &version, 1), 1);
    EXPECT_EQ (version, 107);
    ASSERT_EQ (HID_GetFirmwareVersion (9, &version, 1), 1);
    EXPECT_EQ (version, -2);
}

// HID_Stop before applying makes the timeline count from HID_Start. The removal must be posted
// first, and the device plugged afterwards gets number 2, not 1.
TEST_F (ScenarioParser, ScenarioTimelinePlugsAndUnplugsAfterStart)
{
    HID_Stop();
    ASSERT_TRUE (emu::applyScenario ("at 0 unplug 1\nat 5 plug 14 107\n"));
    HID_Start();

    ASSERT_TRUE (sink.waitFor (2));
    const auto posted = sink.all();
    EXPECT_EQ (posted[0].message, testRemoval);
    EXPECT_EQ (posted[1].message, testArrival);
    EXPECT_EQ (posted[1].deviceNumber, 2);
}

TEST_F (ScenarioParser, ScenarioStepsCanWaitForAFileTheTestCreates)
{
    // An event, and the answer to one report, each held until its file exists.
    const auto plugNow = juce::File::createTempFile ("plug-now");
    const auto answerNow = juce::File::createTempFile ("answer-now");
    // Deleting the fresh temp names leaves two paths that surely do not exist yet, so neither step
    // can go ahead early.
    plugNow.deleteFile();
    answerNow.deleteFile();

    HID_Stop();
    ASSERT_TRUE (emu::applyScenario ("when " + plugNow.getFullPathName().toStdString() + " plug 14 107\n"
                                                                                         "fault segment 1 until "
                                     + answerNow.getFullPathName().toStdString() + "\n"));
    HID_Start();

    // For 200 ms nothing may be posted, since the plug waits for plugNow.
    EXPECT_FALSE (sink.waitFor (1, 200)) << "the event came before its file";
    ASSERT_TRUE (plugNow.create());
    ASSERT_TRUE (sink.waitFor (1));
    EXPECT_EQ (sink.all()[0].message, testArrival);

    Package p;
    p.set (0, 10, true);
    // The start report must be answered before the segment report is sent.
    ASSERT_EQ (code (startReport (p)), 0xF8);

    ASSERT_NE (HID_Write (1, segmentReport (1).data(), 64), 0);
    // The segment's answer is held until answerNow exists, so the emulator may not go idle. Only
    // the start's answer has been posted as input so far; the second arrives once the file is
    // created.
    EXPECT_FALSE (emu::waitUntilIdle (200)) << "the answer came before its file";
    EXPECT_EQ (sink.countOf (testInput), 1u);
    ASSERT_TRUE (answerNow.create());
    EXPECT_TRUE (emu::waitUntilIdle());
    EXPECT_EQ (sink.countOf (testInput), 2u);

    plugNow.deleteFile();
    answerNow.deleteFile();
}

TEST_F (ScenarioParser, InitialisingAgainWhileAnEventWaitsForItsFile)
{
    // The answer thread looks for a relative file beside the executable,
    // whose folder HID_Initialize finds anew: the two must not race.
    const auto beside = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getSiblingFile ("plug-now-" + juce::String (juce::Random::getSystemRandom().nextInt (1000000)));
    beside.deleteFile();

    HID_Stop();
    // Only the file name is given, so the path is relative and resolved against the executable's
    // folder.
    ASSERT_TRUE (emu::applyScenario ("when " + beside.getFileName().toStdString() + " plug 14 107\n"));
    HID_Start();

    EXPECT_FALSE (sink.waitFor (1, 100)) << "the event came before its file";
    // HID_Initialize runs again while the answer thread still waits for the file.
    HID_Initialize (nullptr);
    ASSERT_TRUE (beside.create());
    EXPECT_TRUE (sink.waitFor (1));
    EXPECT_EQ (sink.all()[0].message, testArrival);
    beside.deleteFile();
}
