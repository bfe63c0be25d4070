#pragma once

#include <juce_core/juce_core.h>

namespace kmx
{
// Runs a short-lived system tool and reads what it prints: how the POSIX
// locale source asks `locale -a`. Implemented for POSIX systems only;
// Windows answers such questions through its own calls.
//
// The lines the command prints on its standard output, trimmed, empty ones
// and ones that are not UTF-8 left out. The command is the program (looked
// up in PATH) and its arguments, run without a shell, with standard input
// and error on /dev/null. The whole run, reading included, is bounded by
// timeoutMs: a command still running then is killed with everything it
// started and reaped, and only the lines it had finished count. A command
// that cannot be started gives no lines; its exit status is not looked at.
juce::StringArray commandOutputLines (const juce::StringArray& command, int timeoutMs);
}
