#include "platform/ExecutableFile.h"

#include <string>

#include <windows.h>

namespace kmx
{
// The file the process was started from, whatever the working directory.
juce::File runningExecutableFile()
{
    std::wstring path (MAX_PATH, L'\0');

    for (;;)
    {
        const DWORD n = GetModuleFileNameW (nullptr, path.data(), (DWORD) path.size());

        if (n == 0)
            break;

        // A name that fills the buffer may have been cut short.
        if (n < path.size())
            return juce::File (juce::String (path.data(), (size_t) n));

        path.resize (path.size() * 2);
    }

    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
}
}
