/*
 * Builds the Windows guard. Its constructor keeps the system required for the calling thread and,
 * when a window is given, sets a shutdown block reason on that window. The calls go to the test
 * substitute in windowsCallsSlot if one is set, else to the system's own. The destructor undoes
 * only what succeeded, first the reason and then the execution state.
 */
#include "platform/UpdateGuard.h"

#include <windows.h>

namespace kmx
{
namespace
{
    // These checks tie the header's constants to windows.h, so the values cast through
    // SetThreadExecutionState are the flags Windows expects.
    static_assert (UpdateGuard::esSystemRequired == ES_SYSTEM_REQUIRED, "the execution-state flags are Windows' own");
    static_assert (UpdateGuard::esContinuous == ES_CONTINUOUS, "the execution-state flags are Windows' own");

    class SystemCalls final : public UpdateGuard::WindowsCalls
    {
    public:
        juce::uint32 setThreadExecutionState (juce::uint32 flags) override
        {
            return (juce::uint32) SetThreadExecutionState ((EXECUTION_STATE) flags);
        }

        bool shutdownBlockReasonCreate (void* window, const juce::String& reason) override
        {
            return ShutdownBlockReasonCreate ((HWND) window, reason.toWideCharPointer()) != FALSE;
        }

        bool shutdownBlockReasonDestroy (void* window) override
        {
            return ShutdownBlockReasonDestroy ((HWND) window) != FALSE;
        }
    };

    // The calls are looked up again on each use, so the undo in the destructor goes to whichever
    // calls are installed at that moment.
    UpdateGuard::WindowsCalls& calls()
    {
        static SystemCalls system;
        auto* substitute = UpdateGuard::windowsCallsSlot();
        return substitute != nullptr ? *substitute : system;
    }

    class WindowsGuard final : public UpdateGuard
    {
    public:
        explicit WindowsGuard (const Request& request)
            : window (request.window)
        {
            // The thread's own requirement, not a one-off reset of the idle
            // timer: it stays until this thread sets another continuous state.
            awake = calls().setThreadExecutionState (esContinuous | esSystemRequired) != 0;

            // Without a window no reason is set, and the shutdown screen has nothing to show for
            // this program.
            if (window != nullptr)
                reasonShown = calls().shutdownBlockReasonCreate (window, shutdownReason (request));
        }

        ~WindowsGuard() override
        {
            if (reasonShown)
                calls().shutdownBlockReasonDestroy (window);

            // Back to no requirement of this thread's: the system's own idle
            // rules apply again.
            if (awake)
                calls().setThreadExecutionState (esContinuous);
        }

    private:
        void* window;
        // These record what succeeded, so the destructor never undoes a call that failed.
        bool awake = false;
        bool reasonShown = false;
    };
}

std::unique_ptr<UpdateGuard> UpdateGuard::take (const Request& request)
{
    // A guard is returned even when Windows granted nothing, so the caller never gets null.
    return std::make_unique<WindowsGuard> (request);
}
}
