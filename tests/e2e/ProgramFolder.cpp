/*
 * Prepares a per-run folder that mirrors an installation (the program, its hidgate, optionally the
 * sample package and a scenario file) and reads an update package's records into per-segment data.
 * The constructor leaves its outcome in ready, while readSegments leaves valid false for a package
 * that is unreadable or cut short.
 */
#include "ProgramFolder.h"
#include "package/PackageLayout.h"
#include "support/ProgramRunner.h"

#include <unistd.h>

using namespace kmx;

namespace e2e
{
// A hard link costs nothing and keeps the execute bit; a copy is the
// fallback across file systems.
static bool placeFile (const juce::File& source, const juce::File& target)
{
    if (! source.existsAsFile())
        return false;

    // link fails when the target already exists or lies on another file system; the copy then has
    // to restore the execute bit by hand.
    if (::link (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return true;

    return source.copyFileTo (target) && target.setExecutePermission (true);
}

juce::File ProgramFolder::programBuild() { return testsupport::ProgramRunner::programFile(); }
juce::File ProgramFolder::hidgateBuild() { return testsupport::fileFromEnvironment ("KMX_TEST_HIDGATE", KMX_EMULATOR_PATH); }
juce::File ProgramFolder::runsFolder() { return testsupport::fileFromEnvironment ("KMX_E2E_RUNS", KMX_E2E_RUNS_DIR); }

ProgramFolder::ProgramFolder (const juce::String& runName, bool withPackage, const juce::String& scenario)
    : dir (runsFolder().getChildFile (runName))
{
    // Emptying the folder first keeps files from an earlier run out and lets link create its
    // targets.
    dir.deleteRecursively();

    // The steps run in order and stop at the first failure, so ready is true only if every file
    // was placed.
    ready = dir.createDirectory()
         && placeFile (programBuild(), executable())
         && placeFile (hidgateBuild(), file (hidgateBuild().getFileName()))
         && (! withPackage || placeFile (samplePackage(), file ("KMX-Q7_UP.upd")))
         && (scenario.isEmpty() || file ("hidgate-scenario.txt").replaceWithText (scenario));
}

PackageSegments readSegments (const juce::File& package)
{
    using namespace PackageLayout;
    PackageSegments result;
    juce::MemoryBlock bytes;

    // An unreadable or too short file returns valid false with every segment empty.
    if (! package.loadFileAsData (bytes) || bytes.getSize() < headerSize)
        return result;

    const auto* p = static_cast<const juce::uint8*> (bytes.getData());
    std::uint64_t offset = firstRecordOffset;

    for (int i = 0; i < recordCount; ++i)
    {
        // A record whose data would start past the end stops the reading with valid still false.
        if (recordDataOffset (offset) > bytes.getSize())
            return result;

        const auto* record = p + offset;
        // The length is little-endian: bytes 10 00 00 00 give 16.
        const auto length = (std::uint32_t) record[lengthOffset]
                          | ((std::uint32_t) record[lengthOffset + 1] << 8)
                          | ((std::uint32_t) record[lengthOffset + 2] << 16)
                          | ((std::uint32_t) record[lengthOffset + 3] << 24);

        if (nextRecordOffset (offset, length) > bytes.getSize())
            return result;

        result.enabled[i] = record[flagOffset] == 'Y';

        if (result.enabled[i])
            result.data[i].append (p + recordDataOffset (offset), (size_t) length);

        offset = nextRecordOffset (offset, length);
    }

    // valid is set only once every record has fit inside the file.
    result.valid = true;
    return result;
}
}
