#pragma once

#include "EmulatorControl.h"
#include "platform/MessageWindow.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace testsupport
{
namespace detail
{
    inline bool sentinelArrived = false;

    inline intptr_t KMX_WINDOW_CALLBACK sentinelProcedure (kmx::platform::WindowHandle w, unsigned int message,
                                                           uintptr_t wParam, intptr_t lParam)
    {
        if (message == 1024 + 77 && wParam == 77)
            sentinelArrived = true;

        return kmx::platform::defaultWindowProcedure (w, message, wParam, lParam);
    }
}

// Over the emulated controller: lets every answer the emulator owes be posted, then handles every
// message queued so far. The emulator's notifications are window
// messages, and a toolkit message posted after them may well run first
// (Windows keeps the toolkit's messages in a queue of its own), so the
// wait is for a window message of our own, posted after theirs into the
// same thread's queue; then for a toolkit message, behind whatever their
// handlers have asked for.
inline void settle()
{
    hidgate_emulator::waitUntilIdle();

    const auto instance = kmx::platform::currentModule();
    kmx::platform::registerWindowClass ("KMX_TEST_SENTINEL", &detail::sentinelProcedure, instance);   // once per process
    const auto window = kmx::platform::createHiddenWindow ("KMX_TEST_SENTINEL", "KMX_TEST_SENTINEL", instance);

    detail::sentinelArrived = false;
    const bool posted = window != nullptr && kmx::platform::postWindowMessage (window, 1024 + 77, 77, 0);

    if (! posted || ! pumpUntil ([] { return detail::sentinelArrived; }))
        ADD_FAILURE() << "the window messages queued before this point were not handled";

    kmx::platform::destroyWindow (window);

    bool reached = false;
    juce::MessageManager::callAsync ([&reached] { reached = true; });
    pumpUntil ([&reached] { return reached; });
}
}
