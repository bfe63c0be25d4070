#include <gtest/gtest.h>

#include "support/ProgramRunner.h"
#include "text/TxtLoader.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace kmx;

using testsupport::ProgramRunner;

namespace
{
    // The program starts in the run's locale; its title is then that
    // language's ("Updater Program" in English).
    juce::String expectedTitle()
    {
        ::setenv ("LC_ALL", testsupport::programLocale().toRawUTF8(), 1);
        getTextTable()->selectLanguage (testsupport::expectedLanguage());
        const auto title = getTextTable()->getText (TextTitle);
        deleteTextTable();
        return title;
    }

    // The Windows build under Wine keeps always-on-top and activation in
    // Wine's own window state, which reaches the X server only through a
    // window manager, and there is none here; a Windows-side probe of the
    // Windows test run checks those two there.
    bool windowManagerHintsVisible()
    {
        return ! ProgramRunner::programFile().hasFileExtension ("exe");
    }

    bool hasAtomInProperty (::Display* dpy, ::Window w, const char* property, const char* value)
    {
        const Atom prop = XInternAtom (dpy, property, False);
        const Atom wanted = XInternAtom (dpy, value, False);
        Atom type;
        int format;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;

        if (XGetWindowProperty (dpy, w, prop, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) != Success
             || data == nullptr)
            return false;

        bool found = false;
        for (unsigned long i = 0; i < count; ++i)
            found = found || ((Atom*) data)[i] == wanted;

        XFree (data);
        return found;
    }

    // Waits for a _NET_ACTIVE_WINDOW request for the window: what a program
    // sends the window manager to be raised and activated.
    bool waitForActivationRequest (::Display* dpy, ::Window w, int timeoutMs)
    {
        const Atom activeWindow = XInternAtom (dpy, "_NET_ACTIVE_WINDOW", False);
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (juce::Time::getMillisecondCounter() < end)
        {
            while (XPending (dpy) > 0)
            {
                XEvent ev;
                XNextEvent (dpy, &ev);

                if (ev.type == ClientMessage && ev.xclient.message_type == activeWindow && ev.xclient.window == w)
                    return true;
            }

            juce::Thread::sleep (20);
        }

        return false;
    }
}

TEST (Window, IsAlwaysOnTopWithTheLocalisedTitleAndTheContentSize)
{
    const auto title = expectedTitle();
    ProgramRunner program;
    ASSERT_NE (program.display(), nullptr);
    ASSERT_TRUE (program.start());

    const auto w = program.waitForWindow (title, 30000);
    ASSERT_NE (w, 0u) << "no window titled " << title;

    XWindowAttributes attributes;
    ASSERT_NE (XGetWindowAttributes (program.display(), w, &attributes), 0);
    // The content asks for 420 by 170; the toolkit fits its own frame around
    // it (one pixel a side in JUCE 7) before the native title bar replaces
    // the frame, and the content then covers the whole client area. On a
    // display at more than 96 dots per inch the window keeps that size in
    // the program's own units, so it has more pixels.
    const auto scale = testsupport::displayScale();
    const auto isSize = [&] (int w, int h)
    {
        return attributes.width == juce::roundToInt ((float) w * scale)
            && attributes.height == juce::roundToInt ((float) h * scale);
    };
    EXPECT_TRUE (isSize (420, 170) || isSize (422, 172) || isSize (426, 176))
        << attributes.width << " x " << attributes.height << " at scale " << scale;

    if (windowManagerHintsVisible())
        EXPECT_TRUE (hasAtomInProperty (program.display(), w, "_NET_WM_STATE", "_NET_WM_STATE_ABOVE"));

    // Cancel, at the left of the two buttons, ends the program normally.
    // A slow (instrumented) build may not take input the moment its window
    // maps; click again, as a person would, while it still runs.
    int exitCode = -1;
    bool exited = false;

    for (int attempt = 0; attempt < 5 && ! exited; ++attempt)
    {
        ASSERT_TRUE (testsupport::clickInWindow (w, juce::roundToInt ((float) attributes.width - (230 - 50) * scale),
                                                    juce::roundToInt ((float) attributes.height - (40 - 10) * scale)));
        exited = program.waitForExit (4000, exitCode);
    }

    ASSERT_TRUE (exited);
    EXPECT_EQ (exitCode, 0);
}

TEST (Window, SecondStartExitsAtOnceAndRaisesTheFirst)
{
    const auto title = expectedTitle();
    ProgramRunner first;
    ASSERT_NE (first.display(), nullptr);
    ASSERT_TRUE (first.start());

    const auto w = first.waitForWindow (title, 30000);
    ASSERT_NE (w, 0u);

    XSelectInput (first.display(), DefaultRootWindow (first.display()), SubstructureNotifyMask);
    XSync (first.display(), False);

    ProgramRunner second;
    ASSERT_TRUE (second.start());

    // A second start that hangs instead of handing over fails the wait.
    int exitCode = -1;
    ASSERT_TRUE (second.waitForExit (5000, exitCode)) << "the second start did not end";
    EXPECT_EQ (exitCode, 0);

    if (windowManagerHintsVisible())
        EXPECT_TRUE (waitForActivationRequest (first.display(), w, 3000)) << "the first window did not ask to come to the front";
    EXPECT_TRUE (first.isRunning());
    EXPECT_EQ (testsupport::findWindowByName (first.display(), title), w) << "the second start showed a window";
}
