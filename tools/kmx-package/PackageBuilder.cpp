/*
 * Builds an update package in memory and then stores it. The header holds a readable tag, the
 * version as three digits and blank padding up to headerSize. Then come recordCount records: each
 * has the identifier, a padded "SEGn" label, a Y or N flag, the checksum in readable hex, a
 * four-byte length, the segment data and a two-byte checksum. write puts the bytes into a
 * temporary file beside the target and replaces the target only when that write has succeeded.
 */
#include "PackageBuilder.h"

#include "package/PackageChecksum.h"
#include "package/PackageLayout.h"

using namespace kmx;

namespace
{
using namespace PackageLayout;

// Text longer than width is cut off and shorter text is padded with spaces: ("SEG1", 6) gives
// "SEG1  ".
void appendPadded (juce::MemoryOutputStream& out, const char* text, size_t width)
{
    const auto length = juce::jmin (std::strlen (text), width);
    out.write (text, length);
    out.writeRepeatedByte (' ', width - length);
}

// Returns an empty string on success. Otherwise it returns the reason, and `data` is then not to
// be used.
juce::String readSegment (const juce::File& file, juce::MemoryBlock& data)
{
    if (! file.existsAsFile())
        return "segment file " + file.getFullPathName() + " does not exist";

    if ((juce::uint64) file.getSize() >= sizeLimit)
        return "segment file " + file.getFullPathName() + " has 2^24 bytes or more";

    juce::FileInputStream stream (file);

    if (stream.failedToOpen())
        return "segment file " + file.getFullPathName() + " cannot be read";

    // One byte more than allowed is enough to see that it is too long,
    // even for a file whose size was not known in advance.
    data.reset();
    stream.readIntoMemoryBlock (data, (ssize_t) sizeLimit);

    if (data.getSize() >= sizeLimit)
        return "segment file " + file.getFullPathName() + " has 2^24 bytes or more";

    return {};
}
}

juce::String PackageBuilder::build (int version, const Segment (&segments)[8], juce::MemoryBlock& package)
{
    package.reset();

    // The range keeps the version within three digits: "%03d" writes 7 as "007".
    if (version < 1 || version > 999)
        return "version " + juce::String (version) + " is not between 1 and 999";

    juce::MemoryOutputStream out;
    juce::uint64 payload = 0;

    // Header: a readable tag, the version as three digits, blanks.
    appendPadded (out, "KMX-Q7 UPDATE", versionOffset);
    out.write (juce::String::formatted ("%03d", version).toRawUTF8(), versionDigits);
    appendPadded (out, "", headerSize - versionOffset - versionDigits);

    for (int i = 0; i < recordCount; ++i)
    {
        juce::MemoryBlock data;
        const auto error = readSegment (segments[i].source, data);

        if (error.isNotEmpty())
            return error;

        // The cast keeps the value because readSegment rejects anything of sizeLimit bytes or
        // more.
        const auto length = (juce::uint32) data.getSize();
        const auto checksum = packageChecksum (static_cast<const std::uint8_t*> (data.getData()), (int) length);

        // The fields between the ones that are read carry readable labels:
        // the segment number and, as four hex digits, the checksum.
        out.write ("KMX-Q7 ", identifierSize);
        appendPadded (out, ("SEG" + juce::String (i + 1)).toRawUTF8(), flagOffset - identifierSize);
        out.writeByte (segments[i].enabled ? 'Y' : 'N');
        // These widths count from the record's start: the flag byte sits at flagOffset, blanks
        // fill up to byte 20, the hex checksum fills bytes 20 to 23, and blanks fill up to
        // lengthOffset.
        appendPadded (out, "", 20 - flagOffset - 1);
        // For example, a checksum of 0xa3f is written as "0A3F".
        out.write (juce::String::toHexString ((int) checksum).paddedLeft ('0', 4).toUpperCase().toRawUTF8(), 4);
        appendPadded (out, "", lengthOffset - 24);
        out.writeInt ((int) length);   // little-endian
        out.write (data.getData(), data.getSize());
        // The checksum's low 16 bits follow the data, the same value shown in hex above.
        out.writeShort ((short) checksum);

        payload += length;

        // The total is limited as well as each segment. An early return leaves `package` empty,
        // because it was reset and is assigned only at the end.
        if (payload >= sizeLimit)
            return "the segments add up to 2^24 bytes or more";
    }

    package = out.getMemoryBlock();
    return {};
}

juce::String PackageBuilder::write (const juce::MemoryBlock& package, const juce::File& target)
{
    if (target.isDirectory())
        return target.getFullPathName() + " is a directory";

    if (! target.getParentDirectory().isDirectory())
        return "folder " + target.getParentDirectory().getFullPathName() + " does not exist";

    // The temporary file lives beside the target. If any step below fails, the old target stays as
    // it was.
    juce::TemporaryFile temporary (target);

    {
        // This inner block closes the stream before the temporary file replaces the target.
        juce::FileOutputStream out (temporary.getFile());

        if (out.failedToOpen() || ! out.write (package.getData(), package.getSize()))
            return "cannot write " + temporary.getFile().getFullPathName();

        out.flush();

        if (out.getStatus().failed())
            return "cannot write " + temporary.getFile().getFullPathName();
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return "cannot replace " + target.getFullPathName();

    return {};
}
