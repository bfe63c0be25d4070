#include "platform/CommandRunner.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kmx
{
namespace
{
    // Far more than the tools we run print (`locale -a` on a system with
    // every locale installed: some tens of kilobytes); a tool that talks on
    // without end is cut off.
    constexpr std::size_t maxCommandOutput = 1u << 20;

    // How often a command that has closed its output is looked at until it
    // has exited.
    constexpr auto reapRecheck = std::chrono::milliseconds (2);

    struct CommandOutput
    {
        std::string text;
        bool complete = false;   // the command closed its output before the time ran out
    };

    int millisecondsLeft (std::chrono::steady_clock::time_point deadline)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
        return left <= 0 ? 0 : (int) std::min<decltype (left)> (left, 1 << 30);
    }

    // Runs the command with its standard output on a pipe, standard input and
    // error on /dev/null, and reads until it closes its output or the time
    // runs out. The command gets a process group of its own: on a time-out
    // the whole group is killed, so that nothing it started can keep the pipe
    // open or run on, and the command itself is reaped before we return.
    CommandOutput runCommand (const juce::StringArray& command, int timeoutMs)
    {
        CommandOutput out;

        if (command.isEmpty())
            return out;

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (juce::jmax (0, timeoutMs));

        std::vector<std::string> arguments;
        for (const auto& a : command)
            arguments.push_back (a.toStdString());

        std::vector<char*> argv;
        for (auto& a : arguments)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        int fds[2];

        // Close-on-exec, so that no other child started meanwhile inherits
        // the write end and holds the pipe open.
        if (::pipe2 (fds, O_CLOEXEC) != 0)
            return out;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // The pipe first: should this process have been started with its
        // standard input or error closed, the pipe may sit on that descriptor
        // and must be moved before it is reused.
        posix_spawn_file_actions_adddup2 (&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        sigset_t noSignals, defaultSignals;
        sigemptyset (&noSignals);
        sigemptyset (&defaultSignals);
        sigaddset (&defaultSignals, SIGPIPE);
        posix_spawnattr_setsigmask (&attributes, &noSignals);
        posix_spawnattr_setsigdefault (&attributes, &defaultSignals);
        posix_spawnattr_setpgroup (&attributes, 0);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        pid_t pid = -1;
        const int spawned = ::posix_spawnp (&pid, argv[0], &actions, &attributes, argv.data(), environ);

        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&actions);
        ::close (fds[1]);

        if (spawned != 0)
        {
            ::close (fds[0]);
            return out;
        }

        bool closedByCommand = false;

        for (;;)
        {
            const int left = millisecondsLeft (deadline);

            if (left == 0)
                break;

            pollfd p { fds[0], POLLIN, 0 };
            const int ready = ::poll (&p, 1, left);

            if (ready < 0 && errno == EINTR)
                continue;

            if (ready <= 0)
                break;

            char buffer[4096];
            const auto n = ::read (fds[0], buffer, std::min (sizeof (buffer), maxCommandOutput - out.text.size()));

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
            {
                closedByCommand = (n == 0);
                break;
            }

            out.text.append (buffer, (std::size_t) n);

            if (out.text.size() >= maxCommandOutput)
                break;
        }

        ::close (fds[0]);

        // A command that closed its output normally exits at once; give it
        // what is left of the time, then kill it.
        bool reaped = false;

        while (closedByCommand && ! reaped)
        {
            const pid_t waited = ::waitpid (pid, nullptr, WNOHANG);

            if (waited == pid || (waited < 0 && errno != EINTR))
                reaped = true;
            else if (millisecondsLeft (deadline) == 0)
                break;
            else
                std::this_thread::sleep_for (reapRecheck);
        }

        if (! reaped)
        {
            ::kill (-pid, SIGKILL);

            while (::waitpid (pid, nullptr, 0) < 0 && errno == EINTR)
            {
            }
        }

        out.complete = closedByCommand;
        return out;
    }
}

juce::StringArray commandOutputLines (const juce::StringArray& command, int timeoutMs)
{
    const auto output = runCommand (command, timeoutMs);
    std::string_view text (output.text);

    // Cut off, the last line may be clipped part-way ("fr_F" of "fr_FR");
    // only lines the command finished count.
    if (! output.complete)
    {
        const auto lastNewline = text.rfind ('\n');
        text = lastNewline == std::string_view::npos ? std::string_view() : text.substr (0, lastNewline + 1);
    }

    juce::StringArray lines;

    while (! text.empty())
    {
        const auto end = text.find ('\n');
        const auto line = text.substr (0, end);

        // What the tools print is ASCII; a line that is not even UTF-8 means nothing.
        if (juce::CharPointer_UTF8::isValidString (line.data(), (int) line.size()))
            lines.add (juce::String::fromUTF8 (line.data(), (int) line.size()).trim());

        text = end == std::string_view::npos ? std::string_view() : text.substr (end + 1);
    }

    lines.removeEmptyStrings();
    return lines;
}
}
