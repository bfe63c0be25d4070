// The emulated controller's devices and answer thread: what is attached,
// arrivals and removals, and answers posted from the emulator's own thread.

#include "EmulatorFixture.h"

using namespace emulatortest;
using Emulator = EmulatorFixture;

TEST_F (Emulator, OneUpdateModeControllerFromTheStart)
{
    int numbers[HIDGATE_MAX_DEVICES] {};
    ASSERT_EQ (HID_EnumHIDno (numbers), 1);
    EXPECT_EQ (HID_GetDeviceType (numbers[0]), 14);

    int version[2] = { 0, 0 };
    HID_GetFirmwareVersion (14, version, 1);
    EXPECT_EQ (version[0], 105);
    EXPECT_EQ (version[1], 0);

    EXPECT_EQ (HID_GetDeviceType (numbers[0] + 1), -1);
}

TEST_F (Emulator, AnswersFromItsOwnThreadOnePerReport)
{
    emu::setAnswerDelay (2);   // the default pacing
    Package p;
    p.set (0, 10, true);

    EXPECT_EQ (code (startReport (p)), 0xF8);
    EXPECT_EQ (code (segmentReport (1)), 0xF9);

    const auto posted = sink.all();
    ASSERT_EQ (posted.size(), 2u);
    for (const auto& m : posted)
    {
        EXPECT_EQ (m.message, testInput);
        EXPECT_EQ (m.deviceNumber, 1);
        if (SinkRecorder::seesPostingThread)
            EXPECT_NE (m.thread, std::this_thread::get_id());
    }

    // Each input is handed out once.
    unsigned char buffer[256];
    int length = 256;
    HID_Input (1, buffer, &length);
    EXPECT_EQ (length, 0);
}

TEST_F (Emulator, PlugAndUnplugAnnounceAndNeverReuseANumber)
{
    const int second = emu::plug (14, 200);
    const int third = emu::plug (0, 1);
    EXPECT_EQ (second, 2);
    EXPECT_EQ (third, 3);

    EXPECT_TRUE (emu::unplug (1));
    EXPECT_FALSE (emu::unplug (1));
    const int again = emu::plug();
    EXPECT_EQ (again, 4);

    ASSERT_TRUE (sink.waitFor (4));
    const auto posted = sink.all();
    ASSERT_EQ (posted.size(), 4u);
    EXPECT_EQ (posted[0].message, testArrival);
    EXPECT_EQ (posted[0].deviceNumber, 2);
    EXPECT_EQ (posted[1].message, testArrival);
    EXPECT_EQ (posted[1].deviceNumber, 3);
    EXPECT_EQ (posted[2].message, testRemoval);
    EXPECT_EQ (posted[2].deviceNumber, 1);
    EXPECT_EQ (posted[3].message, testArrival);
    EXPECT_EQ (posted[3].deviceNumber, 4);

    int numbers[HIDGATE_MAX_DEVICES] {};
    ASSERT_EQ (HID_EnumHIDno (numbers), 3);
    EXPECT_EQ (numbers[0], 2);
    EXPECT_EQ (HID_GetDeviceType (3), 0);

    // The version is asked by type: the first device of that type answers.
    int version[2] = { 0, 0 };
    HID_GetFirmwareVersion (14, version, 1);
    EXPECT_EQ (version[0], 200);
    EXPECT_EQ (emu::lastFirmwareVersionQuery(), 14);

    // Writing to a device that is gone fails.
    const Report r = finishReport();
    EXPECT_EQ (HID_Write (1, r.data(), 64), 0);
}

TEST_F (Emulator, UnplugDropsPendingAnswersAndInput)
{
    emu::setAnswerDelay (60000);
    Package p;
    p.set (0, 10, true);
    const auto r = startReport (p);
    ASSERT_NE (HID_Write (1, r.data(), 64), 0);
    ASSERT_TRUE (emu::injectInput (1, { 1, 2, 3 }));

    EXPECT_TRUE (emu::unplug (1));
    EXPECT_TRUE (emu::waitUntilIdle (1000));    // the long answer went with the device
    EXPECT_EQ (sink.countOf (testInput), 1u);   // the injected one only
    EXPECT_EQ (sink.countOf (testRemoval), 1u);
}
