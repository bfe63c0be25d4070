/*
 * Tests HidCtrl against the HID emulator: emu::plug and unplug change the devices present,
 * emu::injectInput queues reports, and settle lets the queued messages reach the connection. Each
 * test opens ctrl with a RecordingHandler and checks the connection state, the open device number,
 * the firmware version, the input buffer and the handler's counts. A reset emulator already holds
 * controller number 1, whose firmware is 105. SetUp and TearDown reset the emulator around each
 * test. TearDown also requires currentHidUtil to be null after close, because the connection
 * registers itself there while it is open.
 */
#include <gtest/gtest.h>

#include "device/HidCtrl.h"
#include "device/HidUtil.h"
#include "support/Settle.h"

#include <vector>

// Not the whole namespace: the fixture's name is also the interface's.
using kmx::Connected;
using kmx::ConnectionState;
using kmx::currentHidUtil;
using kmx::DeviceType;
using kmx::Disconnected;
using kmx::HidCtrl;
using kmx::InputMessage;
using kmx::WrittenTo;

namespace emu = hidgate_emulator;
using testsupport::settle;

namespace
{
// Counts what the connection tells, and keeps what the last ones carried.
struct RecordingHandler : kmx::HidHandler
{
    void deviceRemoved() override { ++removed; }
    void deviceArrived (int version) override
    {
        ++arrived;
        lastVersion = version;
    }
    void inputReceived (const std::uint8_t* report, int length) override
    {
        ++inputs;
        // Copies exactly length bytes, so an empty report leaves lastInput empty.
        lastInput.assign (report, report + length);
    }

    int removed = 0, arrived = 0, inputs = 0;
    int lastVersion = -1;
    std::vector<std::uint8_t> lastInput;
};

struct DeviceConnection : ::testing::Test
{
    void SetUp() override
    {
        emu::reset();
        // The delay is set to zero in every test, and again in each case below after a reset.
        emu::setAnswerDelay (0);
    }

    void TearDown() override
    {
        ctrl.close();
        settle();
        emu::reset();
        EXPECT_EQ (currentHidUtil, nullptr);
    }

    // -2 when the connection has no util object at all; -1 is what it reports when it has one but
    // no device is open.
    int openNumber() const { return ctrl.getUtil() != nullptr ? ctrl.getUtil()->getDeviceNumber() : -2; }

    HidCtrl ctrl;
    RecordingHandler heard;
};

// A 64-byte report whose first byte is 0xF2 and whose other bytes are zero.
const juce::uint8 finishPoll[64] { 0xF2 };
}

TEST_F (DeviceConnection, OpenFindsTheControllerAndAsksItsVersionByTypeCode)
{
    // The controller gets a number other than its type code.
    emu::unplugAll();
    // This takes the first number, so the type-14 controller plugged next is numbered differently
    // from its type code.
    emu::plug (0, 1);
    const int controller = emu::plug (14, 105);
    ASSERT_NE (controller, 14);
    // Queued before open, so open itself must fetch it.
    emu::injectInput (controller, { 0x55, 0x66 });

    ASSERT_TRUE (ctrl.open (heard, DeviceType::updateMode));
    EXPECT_EQ (ctrl.getConnectionState(), Connected);
    EXPECT_EQ (openNumber(), controller);
    EXPECT_EQ (ctrl.getFirmwareVersion(), 105);
    // The version query went out with the type code 14, not the device number.
    EXPECT_EQ (emu::lastFirmwareVersionQuery(), 14);

    // Input waiting at the start is fetched and kept.
    EXPECT_EQ (ctrl.getInputLength(), 2);
    EXPECT_EQ (ctrl.getInput()[0], 0x55);

    settle();
    // Input fetched during open is kept but is never announced to the handler.
    EXPECT_EQ (heard.inputs, 0);   // queued before the library started: no message
}

// With withoutPackage, the device of type 0 is the one opened.
TEST_F (DeviceConnection, WithAnInvalidPackageTypeZeroIsTheController)
{
    const int typeZero = emu::plug (0, 3);
    ASSERT_TRUE (ctrl.open (heard, DeviceType::withoutPackage));
    EXPECT_EQ (ctrl.getConnectionState(), Connected);
    EXPECT_EQ (openNumber(), typeZero);
    EXPECT_EQ (emu::lastFirmwareVersionQuery(), 0);
    EXPECT_EQ (ctrl.getFirmwareVersion(), 3);
}

TEST_F (DeviceConnection, NoControllerThenOneArrives)
{
    emu::unplugAll();
    ASSERT_TRUE (ctrl.open (heard, DeviceType::updateMode));
    EXPECT_EQ (ctrl.getConnectionState(), Disconnected);
    EXPECT_EQ (ctrl.getFirmwareVersion(), 0);

    // A device of another type arriving does not count.
    emu::plug (7, 300);
    settle();
    EXPECT_EQ (heard.arrived, 0);

    const int controller = emu::plug (14, 107);
    settle();
    EXPECT_EQ (heard.arrived, 1);
    EXPECT_EQ (heard.lastVersion, 107);
    EXPECT_EQ (ctrl.getConnectionState(), Connected);
    EXPECT_EQ (ctrl.getFirmwareVersion(), 107);
    EXPECT_EQ (openNumber(), controller);

    emu::unplug (controller);
    settle();
    EXPECT_EQ (heard.removed, 1);
    EXPECT_EQ (ctrl.getConnectionState(), Disconnected);
    EXPECT_EQ (ctrl.getFirmwareVersion(), 0);
}

TEST_F (DeviceConnection, RemovingTheFirstOfTwoControllers)
{
    struct Case
    {
        bool writtenBefore;
        int arrived, removed;
        ConnectionState after;
        int firmware;
        bool secondOpen;
    };
    // Each case sets whether a write happens before the first controller is unplugged, and what is
    // then expected.
    const Case cases[] {
        { false, 1, 0, Connected, 106, true },    // the second takes over; heard as an arrival
        { true, 0, 1, Disconnected, 0, false },   // after a write: removed, no new search
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.writtenBefore ? "written to" : "not written to");
        emu::reset();
        emu::setAnswerDelay (0);
        // Clears the counters left over from the previous case.
        heard = {};
        const int second = emu::plug (14, 106);

        ASSERT_TRUE (ctrl.open (heard, DeviceType::updateMode));
        EXPECT_EQ (openNumber(), 1);

        if (c.writtenBefore)
        {
            // A write moves the state to WrittenTo. From then on a removal is reported as removal,
            // and no other controller is searched for.
            EXPECT_TRUE (ctrl.writeIfConnected (finishPoll, 64));
            EXPECT_EQ (ctrl.getConnectionState(), WrittenTo);
            settle();
        }

        heard = {};
        emu::unplug (1);
        settle();

        EXPECT_EQ (heard.arrived, c.arrived);
        EXPECT_EQ (heard.removed, c.removed);

        if (c.arrived > 0)
            EXPECT_EQ (heard.lastVersion, c.firmware);   // the second one's
        EXPECT_EQ (ctrl.getConnectionState(), c.after);
        EXPECT_EQ (ctrl.getFirmwareVersion(), c.firmware);
        // With no successor, the util object stays but has no device, which gives -1.
        EXPECT_EQ (openNumber(), c.secondOpen ? second : -1);

        if (! c.secondOpen)
        {
            EXPECT_EQ (ctrl.getInputLength(), 0);
            EXPECT_FALSE (ctrl.writeIfConnected (finishPoll, 64));
        }

        ctrl.close();
        settle();
    }
}

TEST_F (DeviceConnection, MessagesAboutOtherDevicesAreDropped)
{
    const int other = emu::plug (14, 106);
    ASSERT_TRUE (ctrl.open (heard, DeviceType::updateMode));
    ASSERT_EQ (openNumber(), 1);

    emu::injectInput (other, { 1, 2, 3 });
    emu::unplug (other);
    // While a controller is open, a new arrival is not heard and the open device stays.
    emu::plug (14, 108);   // arrival while a controller is open
    settle();

    EXPECT_EQ (heard.inputs, 0);
    EXPECT_EQ (heard.removed, 0);
    EXPECT_EQ (heard.arrived, 0);
    EXPECT_EQ (openNumber(), 1);
    EXPECT_EQ (ctrl.getFirmwareVersion(), 105);

    // Input for the open one is taken; bytes past it keep their old values.
    emu::injectInput (1, { 9, 8, 7, 6 });
    settle();
    emu::injectInput (1, { 5 });
    settle();
    EXPECT_EQ (heard.inputs, 2);
    EXPECT_EQ (heard.lastInput, std::vector<std::uint8_t> { 5 });   // the report alone
    EXPECT_EQ (ctrl.getInputLength(), 1);
    EXPECT_EQ (ctrl.getInput()[0], 5);
    EXPECT_EQ (ctrl.getInput()[1], 8);
}

TEST_F (DeviceConnection, AnInputMessageWithNothingWaitingHandsOverNoBytes)
{
    ASSERT_TRUE (ctrl.open (heard, DeviceType::updateMode));
    emu::injectInput (1, { 9, 8 });
    settle();
    ASSERT_EQ (heard.inputs, 1);

    // The library says input is waiting, but none is.
    ASSERT_NE (currentHidUtil, nullptr);
    // Posts the library's input message directly, with no report queued. The handler is still
    // called, with zero bytes.
    kmx::platform::postWindowMessage (currentHidUtil->getWindow(), InputMessage, 1, 0);
    settle();

    EXPECT_EQ (heard.inputs, 2);
    EXPECT_TRUE (heard.lastInput.empty());
    EXPECT_EQ (ctrl.getInputLength(), 0);
    EXPECT_EQ (ctrl.getInput()[0], 9);   // what was there stays
}

TEST_F (DeviceConnection, WritesOnlyWhileConnectedAndTheAnswerComesBackAsInput)
{
    emu::unplugAll();
    ASSERT_TRUE (ctrl.open (heard, DeviceType::updateMode));
    EXPECT_FALSE (ctrl.writeIfConnected (finishPoll, 64));
    EXPECT_EQ (ctrl.getConnectionState(), Disconnected);
    EXPECT_EQ (emu::reportsWritten(), 0);

    // The default plug brings a controller, which the open connection picks up once settled.
    emu::plug();
    settle();
    ASSERT_EQ (ctrl.getConnectionState(), Connected);

    EXPECT_TRUE (ctrl.writeIfConnected (finishPoll, 64));
    EXPECT_EQ (ctrl.getConnectionState(), WrittenTo);
    EXPECT_EQ (emu::reportsWritten(), 1);

    settle();
    EXPECT_EQ (heard.inputs, 1);
    EXPECT_EQ (ctrl.getInputLength(), 64);
    // The emulator answers a finish poll sent before any start with refusedCode, returned as a
    // 64-byte input.
    EXPECT_EQ (ctrl.getInput()[0], emu::refusedCode);   // a finish poll before any start

    // Null data or no length sends nothing.
    EXPECT_FALSE (ctrl.writeIfConnected (nullptr, 64));
    // A null pointer or a zero length is refused before anything reaches the device, so the count
    // stays at one.
    EXPECT_FALSE (ctrl.writeIfConnected (finishPoll, 0));
    EXPECT_EQ (emu::reportsWritten(), 1);
}

TEST_F (DeviceConnection, ASecondConnectionCannotStartAndLeavesTheFirstAlone)
{
    ASSERT_TRUE (ctrl.open (heard, DeviceType::updateMode));

    {
        RecordingHandler otherHeard;
        HidCtrl other;
        // A second open while the first is live fails. When it is destroyed, it must not clear the
        // first one's registration.
        EXPECT_FALSE (other.open (otherHeard, DeviceType::updateMode));
        EXPECT_EQ (other.getConnectionState(), Disconnected);
        EXPECT_EQ (other.getUtil(), nullptr);
    }

    // The failed one went away without unregistering the first.
    EXPECT_EQ (currentHidUtil, ctrl.getUtil());
    emu::injectInput (1, { 0x42 });
    settle();
    EXPECT_EQ (heard.inputs, 1);
    EXPECT_EQ (ctrl.getInput()[0], 0x42);
}

TEST_F (DeviceConnection, CloseStopsNotificationsAndCanBeRepeated)
{
    ASSERT_TRUE (ctrl.open (heard, DeviceType::updateMode));
    // Queued but not yet handled. After close, neither it nor the later unplug reaches the
    // handler, and a second close is harmless.
    emu::injectInput (1, { 1 });   // queued, not yet handled
    ctrl.close();
    ctrl.close();
    emu::unplug (1);
    settle();

    EXPECT_EQ (heard.inputs, 0);
    EXPECT_EQ (heard.removed, 0);
    EXPECT_EQ (ctrl.getUtil(), nullptr);
    EXPECT_EQ (ctrl.getHandler(), nullptr);
    EXPECT_EQ (currentHidUtil, nullptr);

    // And opens again.
    emu::plug();
    ASSERT_TRUE (ctrl.open (heard, DeviceType::updateMode));
    EXPECT_EQ (ctrl.getConnectionState(), Connected);
}
