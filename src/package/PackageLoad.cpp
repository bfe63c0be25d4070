#include "package/PackageLoad.h"

#include "package/PackageCheck.h"
#include "package/PackageFile.h"

namespace kmx
{
LoadedPackage loadPackage (const juce::File& file, const char* identifier)
{
    LoadedPackage package;
    package.file = file;

    juce::MemoryBlock bytes;

    if (PackageFile::read (file, bytes) != PackageFile::ReadResult::ok)
        return package;

    const auto result = PackageCheck::check (static_cast<const std::uint8_t*> (bytes.getData()),
                                             bytes.getSize(), identifier);

    for (int i = 0; i < result.recordsExamined; ++i)
    {
        auto& segment = package.segments[i];
        segment.enabled = result.records[i].enabled;
        segment.length = result.records[i].length;
        segment.checksum = result.records[i].checksum;
    }

    // The version and the size mean something only together: a package
    // is used when both are positive, and otherwise has neither.
    if (result.isValid())
    {
        package.valid = true;
        package.version = result.version;
        package.size = result.payloadSize;
    }

    return package;
}
}
