// The update guard on Linux, through the update session: logind's inhibitors
// while Updating, against python3-dbusmock's logind on a private bus that
// stands in for the system bus (DBUS_SYSTEM_BUS_ADDRESS), and the update
// without any bus or without logind.
#include <gtest/gtest.h>

#include "GuardedUpdate.h"

#include <systemd/sd-bus.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

using namespace kmx;

namespace
{
using guardtest::sliceFault;
using guardtest::Update;
namespace emu = guardtest::emu;

struct Inhibitor
{
    std::string what, who, why, mode;
};

// logind's list of inhibitors, asked over the bus in force; none when
// nobody answers.
std::optional<std::vector<Inhibitor>> listInhibitors()
{
    sd_bus* bus = nullptr;

    if (sd_bus_open_system (&bus) < 0)
        return std::nullopt;

    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    std::optional<std::vector<Inhibitor>> result;

    if (sd_bus_call_method (bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                            "org.freedesktop.login1.Manager", "ListInhibitors", &error, &reply, "")
            >= 0
        && sd_bus_message_enter_container (reply, 'a', "(ssssuu)") >= 0)
    {
        result.emplace();
        const char *what, *who, *why, *mode;
        std::uint32_t uid, pid;

        while (sd_bus_message_read (reply, "(ssssuu)", &what, &who, &why, &mode, &uid, &pid) > 0)
            result->push_back ({ what, who, why, mode });
    }

    sd_bus_error_free (&error);
    sd_bus_message_unref (reply);
    sd_bus_flush_close_unref (bus);
    return result;
}

// A private bus in the place of the system bus, with or without a logind
// on it: dbusmock's template, or the template of the given file.
class PrivateSystemBus
{
public:
    explicit PrivateSystemBus (bool withLogind, const juce::String& logindTemplate = "logind")
    {
        const auto socket = folder.getFile().getChildFile ("bus");
        folder.getFile().createDirectory();
        address = "unix:path=" + socket.getFullPathName();
        setenv ("DBUS_SYSTEM_BUS_ADDRESS", address.toRawUTF8(), 1);

        EXPECT_TRUE (daemon.start (juce::StringArray { "dbus-daemon", "--session", "--nofork",
                                                       "--address=" + address },
                                   0));
        EXPECT_TRUE (testsupport::pumpUntil ([&] { return socket.exists(); }, 20000));

        if (withLogind)
        {
            EXPECT_TRUE (logind.start (juce::StringArray { "/usr/bin/python3", "-m", "dbusmock",
                                                           "--system", "--template", logindTemplate },
                                       0));
            EXPECT_TRUE (testsupport::pumpUntil ([] { return listInhibitors().has_value(); }, 20000));
        }
    }

    ~PrivateSystemBus()
    {
        logind.kill();
        daemon.kill();
        unsetenv ("DBUS_SYSTEM_BUS_ADDRESS");

        // The daemon leaves its socket behind, which JUCE's own deletion
        // does not list, and a folder that is not empty is no temporary
        // file JUCE can delete.
        std::error_code ignored;
        std::filesystem::remove_all (folder.getFile().getFullPathName().toStdString(), ignored);
    }

private:
    juce::TemporaryFile folder;
    juce::String address;
    juce::ChildProcess daemon, logind;
};

bool inhibitorsGone()
{
    return testsupport::pumpUntil ([] { auto l = listInhibitors(); return l.has_value() && l->empty(); }, 10000);
}

// Notes logind's inhibitors the moment the session shows Updating.
struct NotedUpdate : Update
{
    NotedUpdate()
    {
        onUpdating = [this] { atUpdating = listInhibitors().value_or (std::vector<Inhibitor>()); };
    }

    std::optional<std::vector<Inhibitor>> atUpdating;
};

void expectTheWholeSetBlocked (const std::vector<Inhibitor>& held)
{
    ASSERT_EQ (held.size(), 1u);
    EXPECT_EQ (held[0].what, "sleep:idle:handle-lid-switch:shutdown");
    EXPECT_EQ (held[0].mode, "block");
    EXPECT_EQ (held[0].who, "KMXUpdateProgram");
    EXPECT_NE (held[0].why.find ("KMX-Q7"), std::string::npos);
}
}

TEST (UpdateGuardLinux, InhibitorsAreHeldFromUpdatingUntilTheTransferEnds)
{
    PrivateSystemBus bus (true);

    struct Case
    {
        const char* name;
        bool fail;
        ScreenState outcome;
    };

    for (const auto& c : { Case { "complete", false, ScreenState::Complete },
                           Case { "failed", true, ScreenState::Failed } })
    {
        SCOPED_TRACE (c.name);
        NotedUpdate update;

        // Nothing is held before Start.
        EXPECT_EQ (listInhibitors().value_or (std::vector<Inhibitor> { {} }).size(), 0u);
        EXPECT_FALSE (update.session->isHoldingOff());

        if (c.fail)
            emu::addFault (sliceFault (1, emu::FaultKind::WrongCode, 0xFA));

        EXPECT_EQ (update.run(), c.outcome);

        ASSERT_TRUE (update.atUpdating.has_value());
        expectTheWholeSetBlocked (*update.atUpdating);

        EXPECT_FALSE (update.session->isHoldingOff());
        EXPECT_TRUE (inhibitorsGone());
    }
}

TEST (UpdateGuardLinux, WhereLogindRefusesPartOfTheSetTheGuardKeepsWhatItGrants)
{
    PrivateSystemBus bus (true, KMX_LOGIND_REFUSING_TEMPLATE);
    NotedUpdate update;

    EXPECT_EQ (update.run(), ScreenState::Complete);
    ASSERT_TRUE (update.atUpdating.has_value());

    std::vector<std::string> held;
    for (const auto& i : *update.atUpdating)
        held.push_back (i.what + " " + i.mode);

    EXPECT_EQ (held, (std::vector<std::string> { "sleep block", "idle block", "shutdown delay" }));
    EXPECT_TRUE (inhibitorsGone());
}

TEST (UpdateGuardLinux, AQuitWhileUpdatingReleasesTheInhibitorsBeforeTheProgramEnds)
{
    PrivateSystemBus bus (true);
    NotedUpdate update;

    // The first slice is never answered: the transfer stays in Updating.
    emu::addFault (sliceFault (0, emu::FaultKind::NoAnswer));
    update.session->okPressed();
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return update.session->getState() == ScreenState::Updating; }));
    ASSERT_TRUE (update.atUpdating.has_value());
    expectTheWholeSetBlocked (*update.atUpdating);

    update.session->cancelPressed();

    EXPECT_EQ (update.quits, 1);
    EXPECT_FALSE (update.holdingOffAtQuit);
    EXPECT_TRUE (inhibitorsGone());
}

TEST (UpdateGuardLinux, WithoutASystemBusOrWithoutLogindTheUpdateCompletes)
{
    {
        SCOPED_TRACE ("no bus");
        setenv ("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/kmx-no-bus", 1);
        Update update;
        EXPECT_EQ (update.run(), ScreenState::Complete);
        unsetenv ("DBUS_SYSTEM_BUS_ADDRESS");
    }

    {
        SCOPED_TRACE ("a bus without logind");
        PrivateSystemBus bus (false);
        Update update;
        EXPECT_EQ (update.run(), ScreenState::Complete);
        EXPECT_FALSE (update.session->isHoldingOff());
    }
}
