#pragma once

// The packages the benchmarks check and send: eight enabled segments of equal
// length, version 1.10, the same bytes every run.
#include "package/PackageChecksum.h"
#include "package/PackageLayout.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace benchpackage
{
using namespace kmx::PackageLayout;

constexpr std::size_t payload = 256u << 10;   // 256 KiB of segment data

// Eight enabled segments of `segment` bytes each, version 1.10, the same
// bytes every run, in a file of `total` bytes (spaces behind the last
// record when it is more than the records need).
inline std::vector<std::uint8_t> makePackage (std::uint32_t segment, std::size_t total)
{
    std::vector<std::uint8_t> out (std::max (total, fixedOverhead + (std::size_t) recordCount * segment), ' ');
    std::uint32_t state = 2463534242u;

    std::copy_n ("110", 3, out.begin() + (long) versionOffset);
    std::uint64_t record = firstRecordOffset;

    for (int i = 0; i < recordCount; ++i)
    {
        std::copy_n ("KMX-Q7 ", identifierSize, out.begin() + (long) record);
        out[record + flagOffset] = 'Y';

        for (int b = 0; b < 4; ++b)
            out[record + lengthOffset + (size_t) b] = (std::uint8_t) (segment >> (8 * b));

        auto* data = out.data() + recordDataOffset (record);

        for (std::uint32_t k = 0; k < segment; ++k)
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            data[k] = (std::uint8_t) state;
        }

        const auto c = kmx::packageChecksum (data, (int) segment);
        data[segment] = (std::uint8_t) (c & 0xFF);
        data[segment + 1] = (std::uint8_t) (c >> 8);
        record = nextRecordOffset (record, segment);
    }

    return out;
}

// The transfer benchmarks' package: 256 KiB in eight 32 KiB segments.
inline std::vector<std::uint8_t> makePackage()
{
    return makePackage ((std::uint32_t) (payload / recordCount), fixedOverhead + payload);
}
}
