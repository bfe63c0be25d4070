#include "platform/ExecutableFile.h"

#include <string>

#include <unistd.h>

namespace kmx
{
// The toolkit derives its executable location from argv[0] against the
// working directory on Linux: a start by name through a link on the PATH
// names a file in whatever folder the user happens to be in. The kernel's
// own link names the file that really runs, with every link resolved.
juce::File runningExecutableFile()
{
    std::string path (256, '\0');

    for (;;)
    {
        const auto n = ::readlink ("/proc/self/exe", path.data(), path.size());

        if (n < 0)
            break;

        if ((size_t) n < path.size())
            return juce::File (juce::String::fromUTF8 (path.data(), (int) n));

        path.resize (path.size() * 2);
    }

    // Without /proc there is nothing better to ask.
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile);
}
}
