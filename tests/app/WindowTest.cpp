#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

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

// What lets a person close or resize the window from its frame; empty
// when nothing does. The frame is the window manager's, drawn from the
// Motif hints, which must allow moving alone. (JUCE 7.0.5 writes a
// smallest and largest size into WM_NORMAL_HINTS and then, in the same
// call, replaces them with the position and size alone, so the Motif
// hints are all the window says.)
juce::String frameProblems (::Display* dpy, ::Window w)
{
    const Atom motif = XInternAtom (dpy, "_MOTIF_WM_HINTS", False);
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;

    if (XGetWindowProperty (dpy, w, motif, 0, 5, False, AnyPropertyType, &type, &format, &count, &after, &data) != Success
        || data == nullptr)
        return "no _MOTIF_WM_HINTS";

    unsigned long hints[3] {};   // flags, functions, decorations
    for (unsigned long i = 0; i < std::min (count, 3ul); ++i)
        hints[i] = reinterpret_cast<const unsigned long*> (data)[i];
    XFree (data);

    constexpr unsigned long hintsFunctions = 1, hintsDecorations = 2;
    constexpr unsigned long functionResize = 2, functionMove = 4, functionMinimise = 8, functionMaximise = 16, functionClose = 32;
    constexpr unsigned long decorationResizeHandles = 4, decorationMinimise = 0x20, decorationMaximise = 0x40;
    const auto flags = hints[0], functions = hints[1], decorations = hints[2];
    juce::StringArray problems;

    if (count < 3 || (flags & (hintsFunctions | hintsDecorations)) != (hintsFunctions | hintsDecorations))
        problems.add ("the hints leave the frame to the window manager");
    if ((functions & functionClose) != 0)
        problems.add ("a close box");
    if ((functions & functionResize) != 0 || (decorations & decorationResizeHandles) != 0)
        problems.add ("resizing");
    if ((functions & (functionMinimise | functionMaximise)) != 0 || (decorations & (decorationMinimise | decorationMaximise)) != 0)
        problems.add ("minimise or maximise");
    if ((functions & functionMove) == 0)
        problems.add ("no moving");

    return problems.joinIntoString (", ");
}

// Waits until the window's lower right, where its buttons are, holds the
// dark outline or text of a button: the program has drawn its screen.
bool waitForButtons (::Display* dpy, ::Window w, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    do
    {
        const auto image = testsupport::captureWindow (dpy, w);

        if (image.isValid())
        {
            const auto scale = testsupport::displayScale();
            const auto area = juce::Rectangle<int> (image.getWidth() - juce::roundToInt (230 * scale),
                                                    image.getHeight() - juce::roundToInt (40 * scale),
                                                    juce::roundToInt (210 * scale), juce::roundToInt (20 * scale))
                                  .getIntersection (image.getBounds());

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    if (image.getPixelAt (x, y).getBrightness() < 0.3f)
                        return true;
        }

        juce::Thread::sleep (50);
    } while (juce::Time::getMillisecondCounter() < end);

    return false;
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
    // The toolkit writes the Motif hints only where the server knows their
    // name, as it does once a window manager has run; here none has.
    XInternAtom (program.display(), "_MOTIF_WM_HINTS", False);
    XSync (program.display(), False);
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
    const auto isSize = [&] (int w, int h) {
        return attributes.width == juce::roundToInt ((float) w * scale)
            && attributes.height == juce::roundToInt ((float) h * scale);
    };
    EXPECT_TRUE (isSize (420, 170) || isSize (422, 172) || isSize (426, 176))
        << attributes.width << " x " << attributes.height << " at scale " << scale;

    if (windowManagerHintsVisible())
    {
        EXPECT_TRUE (hasAtomInProperty (program.display(), w, "_NET_WM_STATE", "_NET_WM_STATE_ABOVE"));
        EXPECT_EQ (frameProblems (program.display(), w), juce::String());
    }

    // Cancel, at the left of the two buttons, ends the program normally. The
    // click comes once the window shows its buttons (a slow, instrumented
    // build draws late). Only under Wine may a dropped click be made again,
    // and the output says so.
    ASSERT_TRUE (waitForButtons (program.display(), w, 30000)) << "the window never showed its buttons";
    int exitCode = -1;
    bool exited = false;

    for (int attempt = 0; attempt < testsupport::clickAttempts() && ! exited; ++attempt)
    {
        if (attempt > 0)
            testsupport::reportRetry ("the program still runs after a click on Cancel", attempt);

        ASSERT_TRUE (testsupport::clickInWindow (w, juce::roundToInt ((float) attributes.width - (230 - 50) * scale),
                                                 juce::roundToInt ((float) attributes.height - (40 - 10) * scale)));
        exited = program.waitForExit (attempt + 1 < testsupport::clickAttempts() ? 4000 : 20000, exitCode);
    }

    ASSERT_TRUE (exited);
    EXPECT_EQ (exitCode, 0);
}

// The frame check itself: a window of this process with a close box and a
// resizable frame fails it.
TEST (Window, AFrameWithACloseBoxOrResizingIsFound)
{
    ::Display* dpy = XOpenDisplay (nullptr);
    ASSERT_NE (dpy, nullptr);

    // The names a window manager would have made known, which the toolkit
    // only looks up: on a display where none has run, it would otherwise
    // write a property under no name (a BadAtom error ends the process).
    for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                        "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE",
                        "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_ABOVE", "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS" })
        XInternAtom (dpy, name, False);
    XSync (dpy, False);

    juce::DocumentWindow planted ("planted", juce::Colours::grey, juce::DocumentWindow::closeButton);
    planted.setUsingNativeTitleBar (true);
    planted.setResizable (true, false);
    planted.setSize (200, 100);
    planted.setVisible (true);
    ASSERT_NE (planted.getPeer(), nullptr);

    const auto problems = frameProblems (dpy, (::Window) (juce::pointer_sized_uint) planted.getPeer()->getNativeHandle());
    EXPECT_TRUE (problems.contains ("a close box")) << problems;
    EXPECT_TRUE (problems.contains ("resizing")) << problems;

    planted.setVisible (false);
    XCloseDisplay (dpy);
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
