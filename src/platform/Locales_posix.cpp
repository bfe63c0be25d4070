#include "platform/Locales.h"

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
// Here the installed locales are the ones `locale -a` lists, and the user's
// language is the one the locale environment names. Both arrive as locale
// names ("ja_JP.UTF-8") and are turned into the Windows identifiers the
// language rules expect.

namespace
{
    struct PrimaryLanguage
    {
        const char* code;       // ISO 639-1
        juce::uint16 primary;   // the Windows primary language
    };

    // The program's twelve languages first, then others, so that a user of
    // another language is recognised as such and falls back to English.
    const PrimaryLanguage primaryLanguages[] =
    {
        { "en", 0x09 }, { "fr", 0x0c }, { "de", 0x07 }, { "es", 0x0a }, { "it", 0x10 }, { "nl", 0x13 },
        { "ru", 0x19 }, { "pt", 0x16 }, { "zh", 0x04 }, { "ko", 0x12 }, { "ja", 0x11 },

        { "ar", 0x01 }, { "bg", 0x02 }, { "ca", 0x03 }, { "cs", 0x05 }, { "da", 0x06 }, { "el", 0x08 },
        { "fi", 0x0b }, { "he", 0x0d }, { "hu", 0x0e }, { "is", 0x0f }, { "nb", 0x14 }, { "nn", 0x14 },
        { "no", 0x14 }, { "pl", 0x15 }, { "ro", 0x18 }, { "hr", 0x1a }, { "sr", 0x1a }, { "bs", 0x1a },
        { "sk", 0x1b }, { "sq", 0x1c }, { "sv", 0x1d }, { "th", 0x1e }, { "tr", 0x1f }, { "ur", 0x20 },
        { "id", 0x21 }, { "uk", 0x22 }, { "be", 0x23 }, { "sl", 0x24 }, { "et", 0x25 }, { "lv", 0x26 },
        { "lt", 0x27 }, { "fa", 0x29 }, { "vi", 0x2a }, { "hy", 0x2b }, { "eu", 0x2d }, { "mk", 0x2f },
        { "af", 0x36 }, { "ka", 0x37 }, { "hi", 0x39 }, { "ga", 0x3c }, { "ms", 0x3e }, { "kk", 0x3f },
        { "sw", 0x41 }, { "bn", 0x45 }, { "ta", 0x49 }, { "gl", 0x56 }, { "cy", 0x52 }
    };

    struct RegionalLanguage
    {
        const char* name;       // language_REGION
        juce::uint16 langId;    // the Windows language identifier
    };

    // Every region Windows distinguishes for the program's twelve languages.
    const RegionalLanguage regionalLanguages[] =
    {
        { "en_US", 0x0409 }, { "en_GB", 0x0809 }, { "en_AU", 0x0c09 }, { "en_CA", 0x1009 },
        { "en_NZ", 0x1409 }, { "en_IE", 0x1809 }, { "en_ZA", 0x1c09 }, { "en_JM", 0x2009 },
        { "en_BZ", 0x2809 }, { "en_TT", 0x2c09 }, { "en_ZW", 0x3009 }, { "en_PH", 0x3409 },
        { "en_HK", 0x3c09 }, { "en_IN", 0x4009 }, { "en_MY", 0x4409 }, { "en_SG", 0x4809 },

        { "fr_FR", 0x040c }, { "fr_BE", 0x080c }, { "fr_CA", 0x0c0c }, { "fr_CH", 0x100c },
        { "fr_LU", 0x140c }, { "fr_MC", 0x180c },

        { "de_DE", 0x0407 }, { "de_CH", 0x0807 }, { "de_AT", 0x0c07 }, { "de_LU", 0x1007 },
        { "de_LI", 0x1407 },

        { "es_ES", 0x0c0a }, { "es_MX", 0x080a }, { "es_GT", 0x100a }, { "es_CR", 0x140a },
        { "es_PA", 0x180a }, { "es_DO", 0x1c0a }, { "es_VE", 0x200a }, { "es_CO", 0x240a },
        { "es_PE", 0x280a }, { "es_AR", 0x2c0a }, { "es_EC", 0x300a }, { "es_CL", 0x340a },
        { "es_UY", 0x380a }, { "es_PY", 0x3c0a }, { "es_BO", 0x400a }, { "es_SV", 0x440a },
        { "es_HN", 0x480a }, { "es_NI", 0x4c0a }, { "es_PR", 0x500a }, { "es_US", 0x540a },

        { "it_IT", 0x0410 }, { "it_CH", 0x0810 },
        { "nl_NL", 0x0413 }, { "nl_BE", 0x0813 },
        { "ru_RU", 0x0419 }, { "ru_MD", 0x0819 },
        { "pt_BR", 0x0416 }, { "pt_PT", 0x0816 },

        { "zh_CN", 0x0804 }, { "zh_TW", 0x0404 }, { "zh_HK", 0x0c04 }, { "zh_SG", 0x1004 },
        { "zh_MO", 0x1404 },

        { "ko_KR", 0x0412 },
        { "ja_JP", 0x0411 }
    };

    juce::String localeIdString (juce::uint16 langId)
    {
        return juce::String::toHexString ((int) langId).toUpperCase().paddedLeft ('0', 8);
    }

    class PosixSource final : public Locales::Source
    {
    public:
        void enumInstalledLocales (Locales::InstalledLocaleCallback callback) override
        {
            const auto ids = Locales::localeIdsFromLocaleNames (listLocaleNames());

            for (const auto& id : ids)
                if (! callback (id.toRawUTF8()))
                    break;
        }

        juce::uint16 getUserDefaultLangId() override
        {
            return Locales::langIdFromEnvironment (juce::SystemStats::getEnvironmentVariable ("LC_ALL", {}),
                                                   juce::SystemStats::getEnvironmentVariable ("LC_MESSAGES", {}),
                                                   juce::SystemStats::getEnvironmentVariable ("LANG", {}));
        }

    private:
        // The locale archive is a binary format of the C library; asking the
        // C library's own tool keeps us out of it. No tool, no locales. This
        // runs on the message thread before the window exists, so a tool that
        // hangs may cost start-up at most this long; English is offered
        // whatever the tool says.
        static constexpr int localeToolTimeoutMs = 5000;

        static juce::StringArray listLocaleNames()
        {
            return Locales::commandOutputLines ({ "locale", "-a" }, localeToolTimeoutMs);
        }
    };

    // More than `locale -a` prints on a system with every locale installed
    // (some tens of kilobytes); a tool that talks on without end is cut off.
    constexpr std::size_t maxCommandOutput = 1u << 20;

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
        // The pipe first: should this process have been started with 0 or 2
        // closed, the pipe may sit there and must be moved before they are reused.
        posix_spawn_file_actions_adddup2 (&actions, fds[1], 1);
        posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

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
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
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

namespace Locales
{
    Source& getSystemSource()
    {
        static PosixSource source;
        return source;
    }

    juce::uint16 langIdFromLocaleName (const juce::String& localeName)
    {
        // language[_REGION][.codeset][@modifier]
        auto name = localeName.trim().upToFirstOccurrenceOf (".", false, false)
                                     .upToFirstOccurrenceOf ("@", false, false);

        const auto language = name.upToFirstOccurrenceOf ("_", false, false).toLowerCase();
        const auto region = name.fromFirstOccurrenceOf ("_", false, false).toUpperCase();

        for (const auto& p : primaryLanguages)
        {
            if (language != p.code)
                continue;

            const auto full = language + "_" + region;

            for (const auto& r : regionalLanguages)
                if (full == r.name)
                    return r.langId;

            return p.primary;
        }

        return 0;
    }

    juce::StringArray localeIdsFromLocaleNames (const juce::StringArray& localeNames)
    {
        juce::StringArray ids;

        for (const auto& name : localeNames)
            if (const auto langId = langIdFromLocaleName (name); langId != 0)
                ids.addIfNotAlreadyThere (localeIdString (langId));

        return ids;
    }

    juce::uint16 langIdFromEnvironment (const juce::String& lcAll,
                                        const juce::String& lcMessages,
                                        const juce::String& lang)
    {
        for (const auto* value : { &lcAll, &lcMessages, &lang })
            if (value->isNotEmpty())
                return langIdFromLocaleName (*value);

        return 0;
    }

    juce::StringArray commandOutputLines (const juce::StringArray& command, int timeoutMs)
    {
        const auto output = runCommand (command, timeoutMs);
        std::string_view text (output.text);

        // Cut off, the last line may be a name clipped part-way ("fr_F" of
        // "fr_FR"); only lines the command finished count.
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

            // Locale names are ASCII; a line that is not even UTF-8 names nothing.
            if (juce::CharPointer_UTF8::isValidString (line.data(), (int) line.size()))
                lines.add (juce::String::fromUTF8 (line.data(), (int) line.size()).trim());

            text = end == std::string_view::npos ? std::string_view() : text.substr (end + 1);
        }

        lines.removeEmptyStrings();
        return lines;
    }
}
}
