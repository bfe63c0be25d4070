// kmx-hidbed: runs a command with KMX-Q7 controllers at the kernel's
// interface (umockdev), plugging and unplugging them on control lines. See
// README.md for the command line and the control lines.

#include "Bed.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Pid of the forked command, read by the signal handler; it stays 0 when no command is given, and
// only then does a signal set stopRequested.
volatile sig_atomic_t child = 0;
volatile sig_atomic_t stopRequested = 0;

// Runs on SIGTERM, SIGINT and SIGHUP. With a command running, the signal goes on to it and the bed
// keeps waiting for it to exit. Without one, the main loop sees stopRequested within one 50 ms
// poll and shuts down.
void forward (int sig)
{
    if (child > 0)
        ::kill (child, sig);
    else
        stopRequested = 1;
}

int usage()
{
    std::cerr << "usage: kmx-hidbed [--state DIR] [--plug 'NAME key=value...']... [--quiet] [--] [COMMAND ARGS...]\n"
                 "  runs COMMAND under umockdev's preload with the plugged controllers; control lines go to\n"
                 "  DIR/control (a FIFO), each answered by a line in DIR/replies. Without COMMAND it runs\n"
                 "  until the control line 'quit'. See tests/hidraw/README.md.\n";
    return 2;
}

// The preload comes first, before any the caller had.
std::string preloadWith (const char* existing)
{
    // An earlier LD_PRELOAD is kept after a colon: "libx.so" gives
    // "libumockdev-preload.so.0:libx.so".
    std::string p = "libumockdev-preload.so.0";
    if (existing != nullptr && *existing != 0)
        p += std::string (":") + existing;
    return p;
}
}

int main (int argc, char** argv)
{
    // The bed runs under the preload itself, as umockdev-wrapper would run
    // it: umockdev sends its udev events through libudev, which must see the
    // testbed's sysfs rather than the machine's.
    if (const char* preload = std::getenv ("LD_PRELOAD"); preload == nullptr || std::strstr (preload, "libumockdev-preload") == nullptr)
    {
        ::setenv ("LD_PRELOAD", preloadWith (preload).c_str(), 1);
        ::execv ("/proc/self/exe", argv);
        std::perror ("kmx-hidbed: cannot start itself again under umockdev's preload");
        return 1;
    }

    std::string state;
    bool ownState = false;
    std::vector<std::string> plugs;
    std::vector<char*> command;
    bool quiet = false;

    // Options are read up to "--" or the first word not starting with "--"; from there every word
    // is the command, so its own options are left alone. An option that needs a value but comes
    // last falls through to usage.
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];

        if (a == "--state" && i + 1 < argc)
            state = argv[++i];
        else if (a == "--plug" && i + 1 < argc)
            plugs.push_back (std::string ("plug ") + argv[++i]);
        else if (a == "--quiet")
            quiet = true;
        else if (a == "--")
        {
            command.assign (argv + i + 1, argv + argc);
            break;
        }
        else if (a.rfind ("--", 0) == 0)
            return usage();
        else
        {
            command.assign (argv + i, argv + argc);
            break;
        }
    }

    // A folder made here is removed at the end, records included.
    if (state.empty())
    {
        char folder[] = "/tmp/kmx-hidbed-XXXXXX";
        if (::mkdtemp (folder) == nullptr)
        {
            std::perror ("kmx-hidbed: mkdtemp");
            return 1;
        }
        state = folder;
        ownState = true;
    }

    std::error_code ec;
    fs::create_directories (state, ec);
    // lexically_normal keeps a trailing slash, so it is stripped by hand, leaving "/" as is.
    state = fs::absolute (state).lexically_normal().string();
    while (state.size() > 1 && state.back() == '/')
        state.pop_back();

    const auto control = state + "/control";
    const auto replies = state + "/replies";
    // Leftovers of an earlier run are removed, since mkfifo fails on an existing path.
    fs::remove (control, ec);
    fs::remove (replies, ec);

    if (::mkfifo (control.c_str(), 0600) != 0)
    {
        std::perror ("kmx-hidbed: mkfifo");
        return 1;
    }

    // Read and write, so that the FIFO never reaches its end when a writer closes.
    const int controlFd = ::open (control.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // Each handled control line gets one reply line here: its sequence number and ok, or error
    // with the message.
    std::ofstream replyOut (replies, std::ios::out | std::ios::trunc);

    hidbed::Bed bed (state);

    if (! bed.isReady())
    {
        std::cerr << "kmx-hidbed: umockdev's testbed could not be made\n";
        return 1;
    }

    // Devices are plugged in the order given and before the command starts; one failure ends the
    // run with 1.
    for (const auto& p : plugs)
    {
        std::string error;
        if (! bed.command (p, error))
        {
            std::cerr << "kmx-hidbed: " << p << ": " << error << "\n";
            return 1;
        }
    }

    if (! quiet)
        std::cerr << "kmx-hidbed: UMOCKDEV_DIR=" << bed.rootFolder() << " KMX_HIDBED_STATE=" << state << "\n";

    ::setenv ("UMOCKDEV_DIR", bed.rootFolder().c_str(), 1);
    ::setenv ("KMX_HIDBED_STATE", state.c_str(), 1);
    ::setenv ("KMX_HIDBED_CONTROL", control.c_str(), 1);

    // sa_flags stays 0, without SA_RESTART, so a signal cuts poll short with -1 and the loop goes
    // round again; execvp puts caught signals back to their default in the child.
    struct sigaction sa
    {};
    sa.sa_handler = forward;
    ::sigaction (SIGTERM, &sa, nullptr);
    ::sigaction (SIGINT, &sa, nullptr);
    ::sigaction (SIGHUP, &sa, nullptr);

    if (! command.empty())
    {
        command.push_back (nullptr);
        const pid_t pid = ::fork();

        // In the child, _exit is used rather than return, so the copied bed is not destroyed and
        // stdio buffers are not flushed twice; 127 is what a shell uses for a command not found.
        if (pid == 0)
        {
            ::execvp (command[0], command.data());
            std::fprintf (stderr, "kmx-hidbed: %s: %s\n", command[0], std::strerror (errno));
            ::_exit (127);
        }

        child = pid;
    }

    int exitCode = 0;
    int seq = 0;
    std::string pending;

    for (;;)
    {
        if (child > 0)
        {
            int status = 0;
            const pid_t r = ::waitpid (child, &status, WNOHANG);

            if (r == child)
            {
                // A signalled child gives 128 plus the signal: SIGTERM (15) gives 143.
                exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
                break;
            }
        }
        else if (stopRequested)
        {
            break;
        }

        pollfd p { controlFd, POLLIN, 0 };

        // On a timeout or an interrupted poll, the loop goes back to checking the child.
        if (::poll (&p, 1, 50) <= 0)
            continue;

        char buffer[4096];
        const auto n = ::read (controlFd, buffer, sizeof (buffer));

        if (n <= 0)
            continue;

        // A line split across reads waits here: "plug A\npl" runs "plug A" and keeps "pl".
        pending.append (buffer, (std::size_t) n);
        bool quitNow = false;

        for (auto nl = pending.find ('\n'); nl != std::string::npos; nl = pending.find ('\n'))
        {
            const auto line = pending.substr (0, nl);
            pending.erase (0, nl + 1);
            // Counts every complete line, failed or not, so the n-th reply answers the n-th line.
            ++seq;
            std::string error;

            // Lines after quit in the same read are dropped unanswered.
            if (line == "quit")
            {
                // endl flushes, so a waiting reader sees the reply at once.
                replyOut << seq << " ok" << std::endl;
                quitNow = true;
                break;
            }

            if (bed.command (line, error))
                replyOut << seq << " ok" << std::endl;
            else
            {
                replyOut << seq << " error " << error << std::endl;
                std::cerr << "kmx-hidbed: " << line << ": " << error << "\n";
            }
        }

        if (quitNow)
        {
            // The command is asked to stop and waited for; its status becomes the exit code.
            if (child > 0)
            {
                ::kill (child, SIGTERM);
                int status = 0;
                ::waitpid (child, &status, 0);
                exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            }
            break;
        }
    }

    // Runs before the folder is removed, so the records are written while it still exists.
    bed.shutDown();
    ::close (controlFd);
    fs::remove (control, ec);

    if (ownState)
        fs::remove_all (state, ec);

    return exitCode;
}
