/*
 * Lifts the Windows foreground lock for every process through a single system call.
 */
#include "platform/Foreground.h"
#include <windows.h>

namespace kmx
{
void allowAnyProcessToSetForeground()
{
    // ASFW_ANY grants the right to all processes rather than one process ID.
    AllowSetForegroundWindow (ASFW_ANY);
}
}
