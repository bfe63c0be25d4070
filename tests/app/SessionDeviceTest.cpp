#include <gtest/gtest.h>

#include "app/UpdateSession.h"
#include "device/HidCtrl.h"
#include "device/HidUtil.h"
#include "support/Settle.h"

#include <thread>

using namespace kmx;

namespace emu = hidgate_emulator;
using kmx::ScreenState;
using testsupport::settle;

namespace
{
// The update session over the program's own connection and the emulated
// controller, with a valid package (none is read from disk), so the
// connection is opened for the update-mode type.
struct SessionDevice : ::testing::Test
{
    void SetUp() override
    {
        emu::reset();
        emu::setAnswerDelay (0);
        open();
    }

    void TearDown() override
    {
        session.reset();
        settle();
        emu::reset();
    }

    void open()
    {
        session.reset();

        kmx::LoadedPackage package;
        package.valid = true;
        package.version = 123;
        package.size = 100;

        auto hidCtrl = std::make_unique<HidCtrl>();
        connection = hidCtrl.get();
        session = std::make_unique<kmx::UpdateSession> (package, std::move (hidCtrl));
        ASSERT_NE (connection->getUtil(), nullptr);
    }

    bool signalled() const { return session->getAnswer().isWakePending(); }
    kmx::ControllerAnswer::Bytes answer() const { return session->getAnswer().getBytes(); }

    // The whole answer one value, by a report of the open controller on
    // Ready, where it wakes nobody.
    void fillAnswer (std::uint8_t value)
    {
        ASSERT_EQ (session->getState(), ScreenState::Ready);
        emu::injectInput (connection->getUtil()->getDeviceNumber(), std::vector<std::uint8_t> (256, value));
        settle();
        ASSERT_EQ (answer()[255], value);
        ASSERT_FALSE (signalled());
    }

    std::unique_ptr<kmx::UpdateSession> session;
    HidCtrl* connection = nullptr;   // the session's
};
}

TEST_F (SessionDevice, UnplugAndReplugMoveBetweenReadyAndNotRecognized)
{
    session->okPressed();
    ASSERT_EQ (session->getState(), ScreenState::Ready);
    EXPECT_EQ (session->getDeviceVersion(), 105);

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        const auto numbers = emu::attachedDevices();
        ASSERT_EQ (numbers.size(), 1u);
        emu::unplug (numbers[0]);
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return session->getState() == ScreenState::NotRecognized; }));
        EXPECT_EQ (session->getDeviceVersion(), -1);

        emu::plug (14, 106 + round);
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return session->getState() == ScreenState::Ready; }));
        EXPECT_EQ (session->getDeviceVersion(), 106 + round);
    }
}

TEST_F (SessionDevice, InputOutsideUpdatingUpdatesResponseWithoutSignalling)
{
    session->okPressed();
    ASSERT_EQ (session->getState(), ScreenState::Ready);
    fillAnswer (0xAA);   // the bytes after a shorter report keep their values

    emu::injectInput (1, { 0x12, 0x34 });
    settle();
    EXPECT_EQ (answer()[0], 0x12);
    EXPECT_EQ (answer()[1], 0x34);
    EXPECT_EQ (answer()[2], 0xAA);
    EXPECT_FALSE (signalled());

    // The same input while updating wakes the worker.
    session->setState (ScreenState::Updating);
    emu::injectInput (1, { 0x56 });
    settle();
    EXPECT_EQ (answer()[0], 0x56);
    EXPECT_TRUE (signalled());
}

TEST_F (SessionDevice, ArrivalOrRemovalWhileUpdatingWakesTheWorkerWithZeros)
{
    // Each case has a session of its own (a wake stays until a worker takes
    // it), on Ready with its answer filled, then Updating.
    const auto expectWokenWithZeros = [this] {
        EXPECT_TRUE (signalled());
        EXPECT_EQ (answer()[0], 0);
        EXPECT_EQ (answer()[255], 0);
        EXPECT_FALSE (session->getPendingState().has_value());
        EXPECT_EQ (session->getState(), ScreenState::Updating);
    };

    const auto onReadyFilled = [this] {
        open();
        session->setState (ScreenState::Ready);
        fillAnswer (0xAA);
    };

    const int second = emu::plug (14, 106);
    {
        SCOPED_TRACE ("removal, another controller found");
        onReadyFilled();
        session->setState (ScreenState::Updating);
        emu::unplug (1);
        settle();
        expectWokenWithZeros();
    }
    {
        SCOPED_TRACE ("removal of the last one");
        onReadyFilled();
        session->setState (ScreenState::Updating);
        emu::unplug (second);
        settle();
        expectWokenWithZeros();
    }
    {
        SCOPED_TRACE ("arrival");
        const int third = emu::plug();
        onReadyFilled();
        emu::unplug (third);
        ASSERT_TRUE (testsupport::pumpUntil ([&] { return session->getState() == ScreenState::NotRecognized; }));
        session->setState (ScreenState::Updating);
        emu::plug();
        settle();
        expectWokenWithZeros();
    }
}

TEST_F (SessionDevice, TheWorkersUpdatingRequestIsHandledBeforeTheFirstAnswer)
{
    // As the worker does: request Updating, then write at once. The answer
    // must find the state already at Updating, or it would not wake anyone.
    const std::uint8_t poll[64] { 0xF2 };

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        open();   // nothing woken yet
        session->setState (ScreenState::Ready);

        std::thread worker ([&] {
            session->requestState (ScreenState::Updating);
            connection->writeIfConnected (poll, 64);
        });
        worker.join();

        ASSERT_TRUE (testsupport::pumpUntil ([&] { return signalled(); }));
        EXPECT_EQ (session->getState(), ScreenState::Updating);
        EXPECT_EQ (answer()[0], emu::refusedCode);
    }
}
