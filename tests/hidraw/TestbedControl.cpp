/*
 * Lets a test program work with the kmx-hidbed testbed it runs under. A static object starts the
 * program again under the bed when the bed's environment is missing, before any test runs.
 * command() writes one line to the bed's control FIFO and waits for that line's answer in the
 * state folder's replies file. reportCount() syncs through command() and then reads a device's
 * counts.
 */
#include "TestbedControl.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// A test program started without the bed (by hand, or by a ctest that
// does not prefix it) starts itself again under it, with its arguments,
// before any test runs; the bed's environment says it is there.
struct UnderTheBed
{
    UnderTheBed()
    {
        // The bed sets this variable, so its presence is what keeps the restarted program from
        // starting itself yet again.
        if (std::getenv ("KMX_HIDBED_CONTROL") != nullptr)
            return;

        // /proc/self/cmdline holds the arguments, each ended by a NUL byte; each one is appended
        // after the bed's own three words.
        std::ifstream in ("/proc/self/cmdline", std::ios::binary);
        const std::string all ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        std::vector<std::string> args { KMX_HIDBED, "--quiet", "--" };

        for (std::size_t at = 0; at < all.size();)
        {
            const auto end = all.find ('\0', at);
            args.push_back (all.substr (at, end == std::string::npos ? std::string::npos : end - at));
            at = end == std::string::npos ? all.size() : end + 1;
        }

        // Fewer than four words means the command line was empty and there is nothing to run under
        // the bed.
        if (args.size() < 4)
            return;

        // argv[0] may be a bare or relative name, so the executable's real path replaces it. The
        // buffer is zero-filled and keeps one byte spare, because readlink adds no terminator.
        char self[4096] {};
        if (::readlink ("/proc/self/exe", self, sizeof (self) - 1) > 0)
            args[3] = self;

        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        ::execv (KMX_HIDBED, argv.data());
    }
};

// Built during static initialisation, so the exec takes place before main and before any test.
const UnderTheBed underTheBed;
}

namespace hidraw
{
namespace testbed
{
    namespace
    {
        // Gives an empty File when KMX_HIDBED_STATE is unset or empty, and isPresent then fails on
        // isDirectory.
        juce::File stateFolder()
        {
            const char* s = std::getenv ("KMX_HIDBED_STATE");
            return s != nullptr && *s != 0 ? juce::File (s) : juce::File();
        }

        // The bed appends one line per command to replies. Counting them before sending lets
        // command() pick out its own answer by index.
        int replyLines()
        {
            juce::StringArray lines;
            stateFolder().getChildFile ("replies").readLines (lines);
            lines.removeEmptyStrings();
            return lines.size();
        }
    }

    bool isPresent()
    {
        const char* c = std::getenv ("KMX_HIDBED_CONTROL");
        return c != nullptr && *c != 0 && stateFolder().isDirectory();
    }

    ::testing::AssertionResult command (const juce::String& line)
    {
        if (! isPresent())
            return ::testing::AssertionFailure() << "not run under kmx-hidbed";

        const int before = replyLines();
        const int fd = ::open (std::getenv ("KMX_HIDBED_CONTROL"), O_WRONLY | O_CLOEXEC);

        if (fd < 0)
            return ::testing::AssertionFailure() << "cannot open the bed's control FIFO: " << std::strerror (errno);

        const auto text = (line + "\n").toStdString();
        const bool written = ::write (fd, text.data(), text.size()) == (ssize_t) text.size();
        ::close (fd);

        if (! written)
            return ::testing::AssertionFailure() << "cannot write to the bed's control FIFO";

        // Polls every 10 ms for up to 20 seconds.
        const auto end = juce::Time::getMillisecondCounter() + 20000;

        while (juce::Time::getMillisecondCounter() < end)
        {
            juce::StringArray lines;
            stateFolder().getChildFile ("replies").readLines (lines);
            lines.removeEmptyStrings();

            // The first line past the earlier count is this command's reply: with 3 lines before,
            // it is lines[3]. It succeeds when the text after its first word starts with "ok".
            if (lines.size() > before)
            {
                const auto reply = lines[before];
                if (reply.fromFirstOccurrenceOf (" ", false, false).startsWith ("ok"))
                    return ::testing::AssertionSuccess();
                return ::testing::AssertionFailure() << "'" << line << "': " << reply;
            }

            juce::Thread::sleep (10);
        }

        return ::testing::AssertionFailure() << "'" << line << "': no reply from the bed";
    }

    juce::File deviceFolder (const juce::String& name) { return stateFolder().getChildFile (name); }

    // Gives -1 both when the sync fails and when reports.txt has no line whose first word is key.
    // Otherwise it parses the rest of that line, so "written 12" gives 12.
    int reportCount (const juce::String& name, const juce::String& key)
    {
        if (! command ("sync"))
            return -1;

        juce::StringArray lines;
        deviceFolder (name).getChildFile ("reports.txt").readLines (lines);

        for (const auto& l : lines)
            if (l.upToFirstOccurrenceOf (" ", false, false) == key)
                return l.fromFirstOccurrenceOf (" ", false, false).getIntValue();

        return -1;
    }

    juce::File root()
    {
        const char* r = std::getenv ("UMOCKDEV_DIR");
        return r != nullptr ? juce::File (r) : juce::File();
    }
}

}
