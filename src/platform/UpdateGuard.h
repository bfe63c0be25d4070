#pragma once

#include <juce_core/juce_core.h>
#include <memory>

namespace kmx
{
// What the program holds off while it writes the controller: an update that
// stops halfway leaves the controller in update mode, so for as long as a
// guard lives the system is asked not to sleep (idle timer, closed lid) and
// to hold a shutdown or logout.
//
// - Windows: the taking thread's execution state requires the system
//   (ES_CONTINUOUS | ES_SYSTEM_REQUIRED), and the main window carries a
//   shutdown block reason, so that the system's end-session screen says who
//   waits and why; both are undone when the guard goes.
// - Linux: logind inhibitors for sleep, idle, the lid switch and shutdown,
//   mode "block"; where logind refuses the whole set, each part it grants
//   ("delay" for sleep and shutdown when "block" is refused). They are
//   released by closing their descriptors.
//
// The system may refuse any of it, or have nothing to ask (no system bus, no
// logind): the guard then holds less or nothing, and the update goes on all
// the same. Nothing is reported.
//
// Take and release a guard on the same thread (the message thread): on
// Windows the execution state belongs to the thread that set it.
class UpdateGuard
{
public:
    struct Request
    {
        juce::String who;         // the program's name, as the system lists the holder
        juce::String why;         // a plain sentence
        juce::String title;       // the window's title in the user's language
        void* window = nullptr;   // the main window's native handle, or none
    };

    // Takes whatever the system grants of the request.
    static std::unique_ptr<UpdateGuard> take (const Request& request);

    virtual ~UpdateGuard() = default;

    //==========================================================================
    // The calls the Windows guard makes, behind a seam so that tests can see
    // them (ScopedWindowsCalls); the program always uses the system's.
    class WindowsCalls
    {
    public:
        virtual ~WindowsCalls() = default;

        // SetThreadExecutionState: returns the previous state, 0 on failure.
        virtual juce::uint32 setThreadExecutionState (juce::uint32 flags) = 0;
        virtual bool shutdownBlockReasonCreate (void* window, const juce::String& reason) = 0;
        virtual bool shutdownBlockReasonDestroy (void* window) = 0;
    };

    // The flag values of SetThreadExecutionState.
    static constexpr juce::uint32 esSystemRequired = 0x00000001;
    static constexpr juce::uint32 esContinuous = 0x80000000;

    // The reason shown on Windows' end-session screen: the title, then why.
    static juce::String shutdownReason (const Request& request)
    {
        return request.title.isNotEmpty() ? request.title + ": " + request.why : request.why;
    }

    static WindowsCalls*& windowsCallsSlot() noexcept
    {
        static WindowsCalls* substitute = nullptr;
        return substitute;
    }

    // Puts other Windows calls in place of the system's for as long as it
    // lives (tests). The calls are not owned and must outlive it.
    class ScopedWindowsCalls
    {
    public:
        explicit ScopedWindowsCalls (WindowsCalls& calls) : previous (windowsCallsSlot()) { windowsCallsSlot() = &calls; }
        ~ScopedWindowsCalls() { windowsCallsSlot() = previous; }

    private:
        WindowsCalls* previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedWindowsCalls)
    };

protected:
    UpdateGuard() = default;

private:
    JUCE_DECLARE_NON_COPYABLE (UpdateGuard)
};
}
