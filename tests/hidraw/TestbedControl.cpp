#include "TestbedControl.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace hidraw
{
namespace testbed
{
    namespace
    {
        juce::File stateFolder()
        {
            const char* s = std::getenv ("KMX_HIDBED_STATE");
            return s != nullptr && *s != 0 ? juce::File (s) : juce::File();
        }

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

        const auto end = juce::Time::getMillisecondCounter() + 20000;

        while (juce::Time::getMillisecondCounter() < end)
        {
            juce::StringArray lines;
            stateFolder().getChildFile ("replies").readLines (lines);
            lines.removeEmptyStrings();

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
