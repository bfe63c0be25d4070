#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>
#include <X11/Xlib.h>

#include <memory>

namespace testsupport
{
// The real program, started as its own process from the build's bin
// folder, and its top-level window seen through the X server.
class ProgramRunner
{
public:
    ProgramRunner();
    ~ProgramRunner();

    bool start();
    // Starts the given executable instead, e.g. a copy in a folder of its
    // own with its hidgate, package and emulator scenario beside it. An
    // .exe (the Windows build) is started through wine.
    bool start (const juce::File& executable);
    // The same, with the program's standard output and error written to
    // outputLog (the program itself prints nothing; a sanitizer or the
    // toolkit's debug checks may).
    bool start (const juce::File& executable, const juce::File& outputLog);
    bool waitForExit (int timeoutMs, int& exitCode);
    bool isRunning() const;

    // Finds a viewable top-level window whose name is the given title.
    ::Window waitForWindow (const juce::String& title, int timeoutMs);

    ::Display* display() const { return dpy; }

    // This build's program, or the one KMX_TEST_PROGRAM names (the Windows
    // build's KMXUpdateProgram.exe with its hidgate.dll beside it).
    static juce::File programFile();

private:
    std::unique_ptr<juce::ChildProcess> process;
    ::Display* dpy = nullptr;
};

// The file a variable of the environment names, or builtIn where it is
// unset or empty (for running these tests against another build).
juce::File fileFromEnvironment (const char* variable, const char* builtIn);

// How the run is set up, for runs against the Windows build under Wine in
// other settings than the default (English, 96 dots per inch):
//   KMX_TEST_LOCALE    the locale the program starts in (LC_ALL), default C.UTF-8
//   KMX_TEST_LANGUAGE  the language index (0 to 11) the program is then
//                      expected to show; default English
//   KMX_TEST_SCALE     the display's scale (1.5 at 144 dots per inch):
//                      window pixels per pixel of the program's own layout
//   KMX_TEST_SCREEN_DRAWER  a draw_screens program (a Windows one runs under
//                      Wine) that draws the expected screens, instead of
//                      this process (end-to-end runs only)
juce::String programLocale();
int expectedLanguage();
float displayScale();

// Looks for a top-level window with that name below the root; 0 if none.
::Window findWindowByName (::Display* dpy, const juce::String& title);

// Clicks through the XTEST extension (xdotool), relative to a window.
bool clickInWindow (::Window w, int x, int y);

// How many clicks a test may make where one should do. The Windows build
// under Wine can drop the first click on a window that has only just
// mapped, on a busy machine; there a click may be made again (three in
// all). A Linux program takes the first click, or the test fails.
int clickAttempts();

// Says in the test's output that a click is made again, and why: a
// retry must never pass unseen.
void reportRetry (const juce::String& what, int attempt);

// Gives the window the keyboard focus (xdotool windowfocus --sync), then
// types the keys (xdotool key names: "Return", "shift+Tab", "Escape",
// "Down") into it through XTEST, as a person's keyboard would.
bool typeKeys (::Window w, const juce::StringArray& keys);

// Moves the pointer to the root window's top-left corner, off any window
// centred on the screen, so that no button stays under it (hovered).
bool movePointerAway();

// The window's current pixels as the X server holds them (opaque ARGB);
// a null image if the window cannot be read.
juce::Image captureWindow (::Display* dpy, ::Window w);

// The window's inner size; false if it cannot be read.
bool windowSize (::Display* dpy, ::Window w, int& width, int& height);
}
