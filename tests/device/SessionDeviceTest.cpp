/*
 * Drives an UpdateSession over the emulated controller and checks how device events reach it:
 * unplug and replug move it between Ready and NotRecognized, input reports overwrite its response
 * buffer, and arrival, removal or an answer while Updating signal its response event. Each test
 * starts from a reset emulator with no answer delay and a session built from an in-memory package,
 * and waits with settle or pumpUntil after each emulator action before checking.
 */
#include <gtest/gtest.h>

#include "DeviceSupport.h"
#include "app/UpdateSession.h"
#include "device/HidCtrl.h"
#include "device/HidUtil.h"

#include <thread>

using namespace kmx;

namespace emu = hidgate_emulator;
using devicetest::settle;
using kmx::ScreenState;

namespace
{
    // The update session over the emulated controller, with a valid package
    // (none is read from disk), so the connection is opened for the
    // update-mode type.
    struct SessionDevice : ::testing::Test
    {
        void SetUp() override
        {
            emu::reset();
            emu::setAnswerDelay (0);

            kmx::LoadedPackage package;
            package.valid = true;
            package.version = 123;
            package.size = 100;
            session = std::make_unique<kmx::UpdateSession> (package);
            // The session must already hold its connection's util here, since later tests post
            // straight to util->window.
            ASSERT_NE (session->getHidCtrl().util, nullptr);
        }

        void TearDown() override
        {
            session.reset();
            settle();
            emu::reset();
        }

        // A zero timeout only polls: true when the response event is signalled at this moment,
        // without blocking.
        bool signalled() { return session->getResponseEvent().wait (0); }

        // Filling every byte shows which bytes a later input overwrote: after 0xAA, an input of {
        // 0x12, 0x34 } leaves byte 2 at 0xAA.
        void fillResponse (juce::uint8 value)
        {
            kmx::UpdateSession::Response r;
            r.fill (value);
            session->setResponse (r);
        }

        std::unique_ptr<kmx::UpdateSession> session;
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
    fillResponse (0xAA);

    // A two-byte input replaces only bytes 0 and 1, and outside Updating it must not signal the
    // event.
    emu::injectInput (1, { 0x12, 0x34 });
    settle();
    EXPECT_EQ (session->getResponse()[0], 0x12);
    EXPECT_EQ (session->getResponse()[1], 0x34);
    EXPECT_EQ (session->getResponse()[2], 0xAA);
    EXPECT_FALSE (signalled());

    // The same input while updating wakes the worker.
    session->setState (ScreenState::Updating);
    emu::injectInput (1, { 0x56 });
    settle();
    EXPECT_EQ (session->getResponse()[0], 0x56);
    EXPECT_TRUE (signalled());
}

TEST_F (SessionDevice, AnInputMessageWithNothingWaitingDoesNotWakeTheWorker)
{
    session->setState (ScreenState::Updating);
    fillResponse (0x77);
    // Message 1027 with nothing queued from the controller: inputLength stays 0, the 0x77 fill
    // survives and nothing is signalled.
    kmx::platform::postWindowMessage (session->getHidCtrl().util->window, 1027, 1, 0);
    settle();
    EXPECT_EQ (session->getHidCtrl().inputLength, 0);
    EXPECT_EQ (session->getResponse()[0], 0x77);
    EXPECT_FALSE (signalled());
}

TEST_F (SessionDevice, ArrivalOrRemovalWhileUpdatingWakesTheWorkerWithZeros)
{
    // A second controller makes the first removal leave one still found; the cases then run in
    // order, so the second removes the last one and the third plugs one in again.
    const int second = emu::plug (14, 106);

    struct Case { const char* what; std::function<void()> act; };
    const Case cases[] {
        { "removal, another controller found", [] { emu::unplug (1); } },
        { "removal of the last one", [second] { emu::unplug (second); } },
        { "arrival", [] { emu::plug(); } },
    };

    session->setState (ScreenState::Updating);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        fillResponse (0xAA);
        c.act();
        settle();
        EXPECT_TRUE (signalled());
        // Both ends of the buffer are checked, so the whole response, not just its start, must be
        // zeroed.
        EXPECT_EQ (session->getResponse()[0], 0);
        EXPECT_EQ (session->getResponse()[255], 0);
        EXPECT_FALSE (session->getPendingState().has_value());
        EXPECT_EQ (session->getState(), ScreenState::Updating);
    }
}

TEST_F (SessionDevice, TheWorkersUpdatingRequestIsHandledBeforeTheFirstAnswer)
{
    // As the worker does: request Updating, then write at once. The answer
    // must find the state already at Updating, or it would not wake anyone.
    const juce::uint8 poll[64] { 0xF2 };

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        session->setState (ScreenState::Ready);
        session->getResponseEvent().reset();

        // The request and the write come from one other thread and are both queued before the
        // join, so the message thread meets them in that order; twenty rounds give a misordering
        // several chances to show.
        std::thread worker ([&]
        {
            session->requestState (ScreenState::Updating);
            session->getHidCtrl().writeIfConnected (poll, 64);
        });
        worker.join();

        ASSERT_TRUE (testsupport::pumpUntil ([&] { return signalled(); }));
        EXPECT_EQ (session->getState(), ScreenState::Updating);
        // The stored byte is the emulator's refusedCode answer to the 0xF2 poll, proving the
        // answer reached the response.
        EXPECT_EQ (session->getResponse()[0], emu::refusedCode);
    }
}
