#pragma once

#include <juce_core/juce_core.h>

namespace kmx
{
// The running program's own executable file, as the system knows it. How the
// program was started (a bare name found on the PATH, a link to it, a
// relative path) and the working directory play no part, so the files that
// lie beside the program are found wherever it is started from.
juce::File runningExecutableFile();
}
