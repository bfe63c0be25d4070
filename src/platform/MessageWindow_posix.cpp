/*
 * Stands in for Windows window classes and hidden windows on other systems. A registry of class
 * names and procedures, guarded by a mutex, lets createHiddenWindow build a PosixWindow whose sink
 * post function leads to postWindowMessage. That call wraps the message, together with the
 * window's shared WindowState, into a JUCE message and queues it. When the message thread runs it,
 * the procedure is called only while the state is still marked alive. destroyWindow deletes the
 * window and clears that mark, while messages still queued keep the state itself in existence
 * through their shared pointers.
 */
#include "platform/MessageWindow.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kmx
{
namespace platform
{
    namespace
    {
        // The name is held as a std::string copy, so the caller's buffer need not outlive the
        // registration.
        struct WindowClass
        {
            std::string name;
            WindowProcedure procedure;
        };

        // Every read or change of classes in this file is made while holding this lock.
        std::mutex classesLock;
        std::vector<WindowClass> classes;

        // What a queued message needs of its window. It outlives the window, so a
        // message still in the queue after destroyWindow finds it marked dead.
        struct WindowState
        {
            std::atomic<bool> alive { true };
            WindowProcedure procedure = nullptr;
            WindowHandle handle = nullptr;
        };

        struct PosixWindow : HidgateMessageSink
        {
            std::shared_ptr<WindowState> state;
        };

        class WindowMessage final : public juce::MessageManager::MessageBase
        {
        public:
            WindowMessage (std::shared_ptr<WindowState> s, unsigned int m, uintptr_t w, intptr_t l)
                : state (std::move (s)), message (m), wParam (w), lParam (l) {}

            void messageCallback() override
            {
                // alive is cleared by destroyWindow, so a message posted before the window was
                // destroyed but run after it finds false here and is dropped.
                if (state->alive)
                    state->procedure (state->handle, message, wParam, lParam);
            }

        private:
            std::shared_ptr<WindowState> state;
            unsigned int message;
            uintptr_t wParam;
            intptr_t lParam;
        };

        // This is the sink's post function, so a post made through the sink takes the same path as
        // postWindowMessage; the success flag is not passed on.
        void postToSink (HidgateMessageSink* sink, unsigned int message, uintptr_t wParam, intptr_t lParam)
        {
            postWindowMessage (sink, message, wParam, lParam);
        }

        // Only the address of this byte is used: a non-null handle that stays the same for the
        // whole process.
        char moduleToken;
    }

    ModuleHandle currentModule()
    {
        return &moduleToken;
    }

    // The instance is not used. A second registration of the same name is refused, as
    // RegisterClass does: registering "X" twice returns true, then false.
    bool registerWindowClass (const char* className, WindowProcedure procedure, ModuleHandle)
    {
        if (className == nullptr || procedure == nullptr)
            return false;

        const std::lock_guard<std::mutex> l (classesLock);

        for (const auto& c : classes)
            if (c.name == className)
                return false;

        classes.push_back ({ className, procedure });
        return true;
    }

    void unregisterWindowClass (const char* className, ModuleHandle)
    {
        if (className == nullptr)
            return;

        const std::lock_guard<std::mutex> l (classesLock);

        // Only the first entry with the name is erased. Windows already created keep their own
        // copy of the procedure in their WindowState, so they go on working.
        for (auto it = classes.begin(); it != classes.end(); ++it)
        {
            if (it->name == className)
            {
                classes.erase (it);
                return;
            }
        }
    }

    WindowHandle createHiddenWindow (const char* className, const char*, ModuleHandle)
    {
        if (className == nullptr)
            return nullptr;

        WindowProcedure procedure = nullptr;

        {
            const std::lock_guard<std::mutex> l (classesLock);

            for (const auto& c : classes)
                if (c.name == className)
                    procedure = c.procedure;
        }

        if (procedure == nullptr)
            return nullptr;

        // The handle is the window itself, made here and ended by destroyWindow.
        auto window = std::make_unique<PosixWindow>();
        window->post = postToSink;
        window->state = std::make_shared<WindowState>();
        window->state->procedure = procedure;
        // The procedure is handed the same pointer that the creator receives as the window's
        // handle.
        window->state->handle = window.get();
        return window.release();
    }

    void destroyWindow (WindowHandle handle)
    {
        if (handle == nullptr)
            return;

        // Ownership is taken back here, and the window is deleted when this function returns. The
        // WindowState lives on for as long as any queued message still holds it.
        const std::unique_ptr<PosixWindow> window (static_cast<PosixWindow*> (handle));
        window->state->alive = false;
    }

    // Every message gets 0 here; there is no default handling to fall back on.
    intptr_t defaultWindowProcedure (WindowHandle, unsigned int, uintptr_t, intptr_t)
    {
        return 0;
    }

    bool postWindowMessage (WindowHandle handle, unsigned int message, uintptr_t wParam, intptr_t lParam)
    {
        if (handle == nullptr)
            return false;

        auto* window = static_cast<PosixWindow*> (handle);
        // The message copies the window's shared state pointer, so it can still be delivered
        // safely after destroyWindow. The result is whether JUCE accepted it into its queue.
        return (new WindowMessage (window->state, message, wParam, lParam))->post();
    }
}
}
