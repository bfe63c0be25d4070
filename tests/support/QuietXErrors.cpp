// Linked into the Linux test programs that put their own components on the
// desktop. JUCE installs its X error handler only in a real application; a
// test process keeps Xlib's default one, which ends the process on the first
// error. A bare X server with no window manager lacks the window-manager atoms
// JUCE names when it makes a window, and asking for them is such an error.
// As in the program, it is ignored.
#include <X11/Xlib.h>

namespace
{
int ignoreXError (::Display*, XErrorEvent*)
{
    return 0;
}

const bool installed = (XSetErrorHandler (ignoreXError), true);
}
