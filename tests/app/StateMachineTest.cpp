/*
 * Drives UpdateSession through a table of rows. Each row builds a Fixture with a valid or invalid
 * package and a FakeConnection, then puts the session into a start state with the controller
 * present or absent. It applies one event and pumps messages, then checks the state reached,
 * whether the listener heard any state change, and whether onQuit ran. Separate tests cover posted
 * requests, controller input and its wakes, and what a new session starts with.
 */
#include <gtest/gtest.h>

#include "app/UpdateSession.h"
#include "support/FakeConnection.h"
#include "support/MessageLoop.h"
#include "support/ScreenStateNames.h"

#include <thread>

using namespace kmx;

// The update session's state machine: what each event does in each state, with
// and without a valid package and a controller. No window: whether the screen
// was built again is what the session's listener hears.
namespace
{
using kmx::ScreenState;
using kmx::UpdateSession;

using namespace testsupport::states;

// Each event maps to exactly one call in apply.
enum class Event
{
    OkClicked,
    CancelClicked,
    ControllerArrived,
    ControllerRemoved,
    RequestReady   // a request posted like the worker does
};

// Used by operator<< so that a failing row names its event in words.
const char* name (Event e)
{
    switch (e)
    {
        case Event::OkClicked: return "Ok";
        case Event::CancelClicked: return "Cancel";
        case Event::ControllerArrived: return "Arrived";
        case Event::ControllerRemoved: return "Removed";
        case Event::RequestReady: return "RequestReady";
    }
    // Reached only for a value outside the enum, since every case returns.
    return "?";
}

struct Row
{
    ScreenState from;
    // An int, nonzero for valid, matching the 1/0 column of the table.
    int packageValid;
    bool controllerConnected;
    Event event;
    ScreenState expected;
    // True when sessionStateChanged came at least once after putInto zeroed the count.
    bool rebuilt;
    bool quit;
};

// gtest prints a parameter through this, so a failing row reads as its start state, package,
// connection and event.
std::ostream& operator<< (std::ostream& os, const Row& r)
{
    return os << "from " << kmx::nameOf (r.from) << " valid " << r.packageValid << " connected " << r.controllerConnected
              << " on " << name (r.event);
}

// A session with a valid or an invalid package (none is read from disk),
// put into a state through setState, which the language screen always
// allows; the controller's presence is set on its connection, a fake.
kmx::LoadedPackage packageThatIs (bool valid)
{
    kmx::LoadedPackage p;
    p.valid = valid;
    p.version = valid ? 110 : -1;
    p.size = valid ? 100 : 0;
    return p;
}

struct Fixture : UpdateSession::Listener
{
    explicit Fixture (int packageValid = 1)
        : session (packageThatIs (packageValid != 0), testsupport::FakeConnection::make (connection))
    {
        // The listener is set after construction, so only changes made by the test are counted.
        session.setListener (this);
        session.onQuit = [this] { ++quitRequests; };
    }

    ~Fixture() override
    {
        // With no listener left, nothing the session does while it is destroyed can call back into
        // this fixture.
        session.setListener (nullptr);
    }

    void putInto (ScreenState s, bool connected)
    {
        session.setState (s);
        EXPECT_EQ (session.getState(), s);
        // Presence is set after the state and reports version 105. The pump lets any messages this
        // causes run, and zeroing rebuilds leaves rebuilt() measuring only the event under test.
        connection->setConnected (connected, 105);
        testsupport::pumpMessages (20);
        rebuilds = 0;
    }

    bool rebuilt() const { return rebuilds > 0; }

    void sessionStateChanged() override { ++rebuilds; }
    void sessionProgressChanged (double) override {}

    // A wake stays pending until a worker takes it; no worker runs here, so it can be read after
    // the event.
    bool wakePending() const { return session.getAnswer().isWakePending(); }
    kmx::ControllerAnswer::Bytes answer() const { return session.getAnswer().getBytes(); }

    int rebuilds = 0;
    int quitRequests = 0;
    // Declared before session, so its initializer has already run when FakeConnection::make stores
    // the fake into it; in the other order, nullptr would overwrite the pointer afterwards.
    testsupport::FakeConnection* connection = nullptr;
    UpdateSession session;
};

void apply (Fixture& f, Event e)
{
    switch (e)
    {
        case Event::OkClicked: f.session.okPressed(); break;
        case Event::CancelClicked: f.session.cancelPressed(); break;
        // Arrival reports version 105, the same as putInto.
        case Event::ControllerArrived: f.connection->arrive (105); break;
        case Event::ControllerRemoved: f.connection->remove(); break;
        case Event::RequestReady: f.session.requestState (Ready); break;
    }

    // Thirty pumped messages let a posted request, such as RequestReady's, be applied or dropped
    // before the row checks the state.
    testsupport::pumpMessages (30);
}
}

class StateMachine : public testing::TestWithParam<Row>
{};

TEST_P (StateMachine, EventGivesStateRebuildAndQuit)
{
    const auto& row = GetParam();
    // The int packageValid converts straight to the constructor's int.
    Fixture f (row.packageValid);
    f.putInto (row.from, row.controllerConnected);

    apply (f, row.event);

    EXPECT_EQ (f.session.getState(), row.expected);
    EXPECT_EQ (f.rebuilt(), row.rebuilt);
    // Only whether onQuit ran is checked, not how many times.
    EXPECT_EQ (f.quitRequests > 0, row.quit);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Table, StateMachine, testing::Values (
    //   from            valid  conn   event                      -> state          rebuilt quit
    Row { SelectLanguage, 1,    true,  Event::OkClicked,            Ready,          true,  false },
    Row { SelectLanguage, 1,    false, Event::OkClicked,            NotRecognized,  true,  false },
    Row { SelectLanguage, 0,    true,  Event::OkClicked,            Ready,          true,  false },   // accepted, shows the package error
    Row { SelectLanguage, 0,    false, Event::OkClicked,            NotRecognized,  true,  false },
    Row { SelectLanguage, 1,    true,  Event::CancelClicked,        SelectLanguage, false, true  },
    Row { SelectLanguage, 1,    false, Event::ControllerArrived,    SelectLanguage, false, false },   // posted, not applied
    Row { SelectLanguage, 1,    true,  Event::ControllerRemoved,    SelectLanguage, false, false },
    Row { SelectLanguage, 1,    false, Event::RequestReady,         SelectLanguage, false, false },
    Row { NotRecognized,  1,    true,  Event::ControllerArrived,    Ready,          true,  false },
    Row { NotRecognized,  1,    false, Event::ControllerRemoved,    NotRecognized,  true,  false },
    Row { NotRecognized,  1,    false, Event::CancelClicked,        NotRecognized,  false, true  },
    Row { NotRecognized,  0,    true,  Event::ControllerArrived,    NotRecognized,  false, false },   // frozen by the bad package
    Row { Ready,          1,    false, Event::ControllerRemoved,    NotRecognized,  true,  false },
    Row { Ready,          1,    true,  Event::ControllerArrived,    Ready,          true,  false },
    Row { Ready,          1,    true,  Event::CancelClicked,        Ready,          false, true  },
    Row { Ready,          0,    true,  Event::ControllerRemoved,    Ready,          false, false },   // frozen by the bad package
    Row { Ready,          0,    true,  Event::OkClicked,            Ready,          false, true  },
    Row { Updating,       1,    true,  Event::ControllerRemoved,    Updating,       false, false },   // wakes the worker instead
    Row { Updating,       1,    true,  Event::ControllerArrived,    Updating,       false, false },
    Row { Complete,       1,    true,  Event::ControllerRemoved,    Complete,       false, false },
    Row { Complete,       1,    true,  Event::RequestReady,         Complete,       false, false },
    Row { Complete,       1,    true,  Event::CancelClicked,        Complete,       false, true  },   // its OK quits
    Row { Failed,         1,    false, Event::ControllerArrived,    Failed,         false, false },
    Row { Failed,         1,    false, Event::OkClicked,            Failed,         false, true  }
));
// clang-format on

TEST (StateMachineRequests, RequestOnLanguageScreenIsNotAppliedLater)
{
    Fixture f;
    f.putInto (SelectLanguage, false);

    f.session.requestState (Ready);
    testsupport::pumpMessages (30);
    EXPECT_EQ (f.session.getState(), SelectLanguage);

    // Leaving the language screen does not pick up the old request.
    f.session.okPressed();
    testsupport::pumpMessages (30);
    // NotRecognized is what OK gives with no controller; Ready here would mean the old request had
    // been kept.
    EXPECT_EQ (f.session.getState(), NotRecognized);
}

TEST (StateMachineRequests, OnlyTheLatestRequestCounts)
{
    Fixture f;
    f.putInto (NotRecognized, false);

    f.session.requestState (Ready);
    // Both requests are posted before any message runs, so the pump sees only Failed.
    f.session.requestState (Failed);
    testsupport::pumpMessages (30);

    EXPECT_EQ (f.session.getState(), Failed);
    // Nothing is left pending either, so Ready was replaced rather than queued.
    EXPECT_FALSE (f.session.getPendingState().has_value());
}

TEST (StateMachineRequests, RequestFromAnotherThreadIsAppliedOnTheMessageThread)
{
    Fixture f;
    f.putInto (NotRecognized, false);

    std::thread poster ([&] { f.session.requestState (Ready); });
    // The join makes the post finish before the check, so an unchanged state shows that nothing
    // was applied on the poster's thread.
    poster.join();

    EXPECT_EQ (f.session.getState(), NotRecognized);   // nothing happens off the message thread
    // Waits up to 2000 ms for the message thread to apply it.
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return f.session.getState() == Ready; }, 2000));
    EXPECT_TRUE (f.rebuilt());
}

TEST (StateMachineRequests, RemovalDuringUpdatingWakesTheWorkerWithAnEmptyAnswer)
{
    Fixture f;
    f.putInto (Ready, true);
    // The filled answer makes it visible later that removal zeroes every byte.
    f.connection->input (std::vector<std::uint8_t> (256, 0xF9));   // an answer before Updating: kept, no wake
    f.session.setState (Updating);
    ASSERT_FALSE (f.wakePending());

    // No pump follows: the removal's effects are checked at once.
    f.connection->remove();

    EXPECT_FALSE (f.session.getPendingState().has_value());
    // A value-initialised Bytes is all zeros.
    EXPECT_EQ (f.answer(), kmx::ControllerAnswer::Bytes {});
    EXPECT_TRUE (f.wakePending());
    EXPECT_EQ (f.session.getDeviceVersion(), -1);
}

TEST (StateMachineRequests, InputOutsideUpdatingIsCopiedButWakesNobody)
{
    Fixture f;
    f.putInto (Ready, true);

    // Two bytes overwrite only the first two places of the answer.
    f.connection->input ({ 0xF8, 42 });

    EXPECT_EQ (f.answer()[0], 0xF8);
    EXPECT_EQ (f.answer()[1], 42);
    EXPECT_FALSE (f.wakePending());

    // In Updating an empty input never wakes the worker; the same input does.
    f.session.setState (Updating);
    f.connection->input ({});
    EXPECT_FALSE (f.wakePending());
    EXPECT_EQ (f.answer()[0], 0xF8);   // and changes nothing

    f.connection->input ({ 0xF8, 42 });
    EXPECT_TRUE (f.wakePending());
}

TEST (StateMachineConstruction, StartsOnTheLanguageScreenWithNothingPending)
{
    testsupport::FakeConnection* connection = nullptr;
    // Built without the fixture, so no messages have been pumped.
    UpdateSession session (packageThatIs (true), testsupport::FakeConnection::make (connection));

    EXPECT_EQ (session.getState(), SelectLanguage);
    EXPECT_FALSE (session.getPendingState().has_value());
    EXPECT_EQ (session.getDeviceVersion(), -1);
    EXPECT_EQ (session.getProgress(), 0.0);
    EXPECT_EQ (session.getWorkerName(), "MainComponent");
}

TEST (StateMachineConstruction, OpensItsConnectionForTheDeviceThePackageCallsFor)
{
    // Both kinds are checked, because the device type the connection asks for depends on validity.
    for (const bool valid : { true, false })
    {
        SCOPED_TRACE (valid ? "valid package" : "invalid package");
        testsupport::FakeConnection* connection = nullptr;
        {
            // The inner scope destroys each session before the next pass reuses the pointer.
            UpdateSession session (packageThatIs (valid), testsupport::FakeConnection::make (connection));
            // The session gives its connection a handler while it is being constructed.
            EXPECT_NE (connection->handler, nullptr);
            EXPECT_EQ (connection->wanted, valid ? kmx::DeviceType::updateMode : kmx::DeviceType::withoutPackage);
        }
    }
}
