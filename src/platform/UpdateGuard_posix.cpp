#include "platform/UpdateGuard.h"

#include <systemd/sd-bus.h>

#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace kmx
{
namespace
{
    // Taken on the message thread as Updating begins: a logind that does not
    // answer must not hold the screen for long. Its usual answer takes a few
    // milliseconds.
    constexpr std::uint64_t callTimeoutUs = 2000000;

    enum class Answer
    {
        granted,
        refused,
        unreachable
    };

    // Nobody there to ask (or the bus itself failed): asking again, for less,
    // would only cost the same wait again.
    bool unreachable (const sd_bus_error& error)
    {
        if (! sd_bus_error_is_set (&error))
            return true;

        for (const char* name : { SD_BUS_ERROR_SERVICE_UNKNOWN, SD_BUS_ERROR_NAME_HAS_NO_OWNER,
                                  SD_BUS_ERROR_NO_REPLY, SD_BUS_ERROR_TIMEOUT, SD_BUS_ERROR_DISCONNECTED,
                                  SD_BUS_ERROR_UNKNOWN_METHOD, SD_BUS_ERROR_UNKNOWN_OBJECT,
                                  SD_BUS_ERROR_UNKNOWN_INTERFACE })
            if (sd_bus_error_has_name (&error, name))
                return true;

        return false;
    }

    class LogindGuard final : public UpdateGuard
    {
    public:
        explicit LogindGuard (const Request& request)
        {
            sd_bus* bus = nullptr;

            if (sd_bus_open_system (&bus) < 0)
                return;

            const auto who = request.who.toStdString();
            const auto why = request.why.toStdString();

            // Everything at once, as one inhibitor; where logind (or the policy
            // behind it) refuses that, each part it grants, a delay where it
            // will not block.
            auto answer = inhibit (bus, "sleep:idle:handle-lid-switch:shutdown", "block", who, why);

            if (answer == Answer::refused)
            {
                for (const char* what : { "sleep", "idle", "handle-lid-switch", "shutdown" })
                {
                    answer = inhibit (bus, what, "block", who, why);

                    const bool delayable = juce::String (what) == "sleep" || juce::String (what) == "shutdown";

                    if (answer == Answer::refused && delayable)
                        answer = inhibit (bus, what, "delay", who, why);

                    if (answer == Answer::unreachable)
                        break;
                }
            }

            sd_bus_flush_close_unref (bus);
        }

        ~LogindGuard() override
        {
            // logind drops an inhibitor when its last descriptor closes.
            for (int fd : descriptors)
                ::close (fd);
        }

    private:
        Answer inhibit (sd_bus* bus, const char* what, const char* mode, const std::string& who, const std::string& why)
        {
            sd_bus_message* call = nullptr;
            sd_bus_message* reply = nullptr;
            sd_bus_error error = SD_BUS_ERROR_NULL;
            Answer answer = Answer::unreachable;

            if (sd_bus_message_new_method_call (bus, &call, "org.freedesktop.login1", "/org/freedesktop/login1",
                                                "org.freedesktop.login1.Manager", "Inhibit")
                    >= 0
                && sd_bus_message_append (call, "ssss", what, who.c_str(), why.c_str(), mode) >= 0)
            {
                if (sd_bus_call (bus, call, callTimeoutUs, &error, &reply) >= 0)
                {
                    int fd = -1;

                    // The reply owns its descriptor; ours lives as long as the guard.
                    if (sd_bus_message_read (reply, "h", &fd) >= 0 && fd >= 0)
                    {
                        const int own = ::fcntl (fd, F_DUPFD_CLOEXEC, 3);

                        if (own >= 0)
                        {
                            descriptors.push_back (own);
                            answer = Answer::granted;
                        }
                    }
                }
                else
                {
                    answer = unreachable (error) ? Answer::unreachable : Answer::refused;
                }
            }

            sd_bus_error_free (&error);
            sd_bus_message_unref (reply);
            sd_bus_message_unref (call);
            return answer;
        }

        std::vector<int> descriptors;
    };
}

std::unique_ptr<UpdateGuard> UpdateGuard::take (const Request& request)
{
    return std::make_unique<LogindGuard> (request);
}
}
