#include <gtest/gtest.h>

#include "platform/CommandRunner.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

using namespace kmx;

// How the locale source reads `locale -a`: stand-in commands in its place, run
// by /bin/sh.
namespace
{
// Runs commandOutputLines on a thread of its own and waits generously for
// it: a read without a bound would hang here rather than the test run.
// Returns false if it did not return in that time.
bool linesWithin (const juce::String& script, int timeoutMs, juce::StringArray& lines)
{
    struct Shared
    {
        juce::WaitableEvent done;
        juce::StringArray result;
    };

    auto shared = std::make_shared<Shared>();

    std::thread reader ([shared, script, timeoutMs] {
        shared->result = commandOutputLines ({ "/bin/sh", "-c", script }, timeoutMs);
        shared->done.signal();
    });

    if (! shared->done.wait (60000))
    {
        reader.detach();   // the test has failed; leave the reader hanging, not the run
        return false;
    }

    reader.join();
    lines = shared->result;
    return true;
}

// True once no process with this id runs any more: gone, or a zombie
// waiting for a reaper that is not ours (an orphan's).
bool ended (pid_t pid)
{
    std::ifstream stat ("/proc/" + std::to_string (pid) + "/stat");
    std::string text;

    if (! std::getline (stat, text))
        return true;

    const auto close = text.rfind (')');
    return close != std::string::npos && text.compare (close + 2, 1, "Z") == 0;
}

pid_t pidFrom (const juce::File& file)
{
    return (pid_t) file.loadFileAsString().trim().getIntValue();
}
}

TEST (CommandRunner, LinesOfACommandThatEnds)
{
    struct Row
    {
        const char* script;
        const char* lines;
    };   // lines joined by "|"

    const Row rows[] = {
        // Trimmed, empty lines left out; an unterminated last line counts when the command ended.
        { "printf 'en_US.UTF-8\\n  ja_JP.UTF-8 \\r\\n\\n\\nfr_FR'", "en_US.UTF-8|ja_JP.UTF-8|fr_FR" },
        // Standard error is not read; a failing exit status changes nothing.
        { "echo de_DE; echo noise >&2; exit 3", "de_DE" },
        { "exit 0", "" },
        // Output that is not UTF-8 names nothing.
        { "printf 'en_US\\n\\377\\376\\n'", "en_US" },
    };

    for (const auto& row : rows)
    {
        juce::StringArray lines;
        ASSERT_TRUE (linesWithin (row.script, 30000, lines)) << row.script;
        EXPECT_EQ (lines.joinIntoString ("|"), row.lines) << row.script;
    }

    // No such program: no lines.
    EXPECT_TRUE (commandOutputLines ({ "/nonexistent/locale", "-a" }, 30000).isEmpty());
}

TEST (CommandRunner, AHangingCommandIsCutOffKilledAndReaped)
{
    // The command prints two names and part of a third, starts a child that
    // keeps the pipe open too, and hangs. The read ends at the time-out with
    // the two finished names; the command and its child are killed, and the
    // command is reaped.
    juce::TemporaryFile commandPid, childPid;
    const auto script = "echo $$ > '" + commandPid.getFile().getFullPathName() + "'; "
                                                                                 "sleep 600 & echo $! > '"
                      + childPid.getFile().getFullPathName() + "'; "
                                                               "printf 'en_US.UTF-8\\nja_JP.UTF-8\\nfr_F'; wait";

    juce::StringArray lines;
    ASSERT_TRUE (linesWithin (script, 1500, lines));
    EXPECT_EQ (lines.joinIntoString (" "), "en_US.UTF-8 ja_JP.UTF-8");

    const auto command = pidFrom (commandPid.getFile());
    ASSERT_GT (command, 0);
    errno = 0;
    EXPECT_EQ (::kill (command, 0), -1) << "the command still exists, as a zombie or running";
    EXPECT_EQ (errno, ESRCH);

    const auto child = pidFrom (childPid.getFile());
    ASSERT_GT (child, 0);
    const auto until = juce::Time::getMillisecondCounter() + 30000;

    while (! ended (child) && juce::Time::getMillisecondCounter() < until)
        juce::Thread::sleep (10);

    EXPECT_TRUE (ended (child)) << "the command's child still runs";
}

TEST (CommandRunner, ACommandThatNeverStopsTalkingIsCutOff)
{
    juce::StringArray lines;
    ASSERT_TRUE (linesWithin ("yes en_US.UTF-8", 30000, lines));

    // Cut off after at most a megabyte, whole lines only.
    EXPECT_GT (lines.size(), 0);
    EXPECT_LE (lines.size(), (1 << 20) / 12);
    EXPECT_TRUE (std::all_of (lines.begin(), lines.end(), [] (const juce::String& l) { return l == "en_US.UTF-8"; }));
}
