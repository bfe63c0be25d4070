// A later start of the program reaches the running instance of the same user
// through a local socket; nobody else's does. Each test listens under a name
// of its own, so a running program or another test never meets it.
#include <gtest/gtest.h>

#include "app/Application.h"
#include "platform/InstanceChannel.h"
#include "support/MessageLoop.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace kmx;

namespace
{
juce::String uniqueName (const char* what)
{
    return juce::String ("KMXInstanceTest-") + what + "-" + juce::String ((int) ::getpid());
}

// The abstract address a listening socket whose name contains `part`
// is bound to, as the kernel lists it ('@' for the leading zero byte).
std::string listeningAddress (const juce::String& part)
{
    juce::StringArray lines;
    juce::File ("/proc/net/unix").readLines (lines);

    for (const auto& line : lines)
    {
        const auto path = line.fromLastOccurrenceOf (" ", false, false);

        if (path.startsWith ("@") && path.contains (part))
            return std::string (1, '\0') + path.substring (1).toStdString();
    }

    return {};
}

// Connects to that address as whoever this process is now and writes
// `message`; whether the connection went through. (The write may fail:
// a listener that turns the peer away may already have closed.)
bool sendTo (const std::string& name, const std::string& message)
{
    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy (address.sun_path, name.data(), std::min (name.size(), sizeof (address.sun_path)));
    const auto length = (socklen_t) (offsetof (sockaddr_un, sun_path) + name.size());

    const bool connected = fd >= 0 && ::connect (fd, (const sockaddr*) &address, length) == 0;

    if (connected)
        [[maybe_unused]]
        auto sent = ::send (fd, message.data(), message.size(), MSG_NOSIGNAL);

    if (fd >= 0)
        ::close (fd);

    return connected;
}

// JUCE insists that an application object exists only in a standalone
// app; give it the factory it checks for.
void allowApplicationObjects()
{
    if (juce::JUCEApplicationBase::createInstance == nullptr)
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
}

// The program's Application under a name of its own, recording the
// starts handed to it instead of raising a window.
class RecordingApplication : public kmx::Application
{
public:
    const juce::String getApplicationName() override { return name; }
    void anotherInstanceStarted (const juce::String& commandLine) override { starts.add (commandLine); }

    const juce::String name = uniqueName ("app");
    juce::StringArray starts;
};
}

TEST (InstanceChannel, AStartDuringTheFirstInstancesStartUpIsHandedOverOnceItsLoopRuns)
{
    allowApplicationObjects();
    RecordingApplication first;

    // The toolkit asks this first; initialise (the window, the device layer)
    // comes after. The channel is then the one-instance rule (the toolkit
    // takes no lock of its own), and a second start may come at once.
    EXPECT_TRUE (first.moreThanOneInstanceAllowed());
    EXPECT_TRUE (InstanceChannel::notifyRunningInstance (first.name, "second"));

    // Another listener under the same name and user would be a second
    // running instance: it gets no channel.
    EXPECT_TRUE (InstanceChannel::listen (first.name, [] (const juce::String&) {}) == nullptr);

    ASSERT_TRUE (testsupport::pumpUntil ([&] { return first.starts.size() == 1; }, 10000));
    EXPECT_EQ (first.starts[0], "second");
}

TEST (InstanceChannel, TakesMessagesOnlyFromItsOwnUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";

    const auto name = uniqueName ("users");
    juce::StringArray received;
    const auto channel = InstanceChannel::listen (name, [&] (const juce::String& commandLine) { received.add (commandLine); });
    ASSERT_TRUE (channel != nullptr);

    const auto address = listeningAddress (name);
    ASSERT_FALSE (address.empty()) << "the channel is not listed in /proc/net/unix";

    // As the user nobody: a start of its own finds no instance of nobody's
    // and may be nobody's instance, and a message written straight to this
    // user's socket is not taken.
    constexpr uid_t nobody = 65534;
    ASSERT_EQ (::seteuid (nobody), 0);
    const bool nobodyFoundOne = InstanceChannel::notifyRunningInstance (name, "nobody's start");
    const bool nobodyListens = InstanceChannel::listen (name, [] (const juce::String&) {}) != nullptr;
    const bool intruderConnected = sendTo (address, (name + "/intruder").toStdString());
    ASSERT_EQ (::seteuid (0), 0);

    EXPECT_FALSE (nobodyFoundOne);
    EXPECT_TRUE (nobodyListens);
    EXPECT_TRUE (intruderConnected) << "abstract sockets carry no permissions; the listener must check";

    // The owner's message comes after the intruder's, through the same queue:
    // once it is in, the intruder's has been dealt with.
    EXPECT_TRUE (InstanceChannel::notifyRunningInstance (name, "owner"));
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return received.contains ("owner"); }, 10000));
    EXPECT_EQ (received, juce::StringArray ("owner"));
}
