#pragma once

// The package the transfer benchmarks send: 256 KiB of segment data in eight
// enabled 32 KiB segments, version 1.10, the same bytes every run.
#include "package/PackageChecksum.h"
#include "package/PackageLayout.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace benchpackage
{
    using namespace kmx::PackageLayout;

    constexpr std::size_t payload = 256u << 10;   // 256 KiB of segment data

    // Eight enabled segments of 32 KiB each, version 1.10.
    inline std::vector<std::uint8_t> makePackage()
    {
        const auto segment = (std::uint32_t) (payload / recordCount);
        std::vector<std::uint8_t> out (fixedOverhead + payload, ' ');
        std::uint32_t state = 2463534242u;

        std::copy_n ("110", 3, out.begin() + (long) versionOffset);
        std::size_t p = headerSize;

        for (int i = 0; i < recordCount; ++i)
        {
            std::copy_n ("KMX-Q7 ", identifierSize, out.begin() + (long) p);
            out[p + flagOffset] = 'Y';

            for (int b = 0; b < 4; ++b)
                out[p + lengthOffset + (size_t) b] = (std::uint8_t) (segment >> (8 * b));

            auto* data = out.data() + p + dataOffset;

            for (std::uint32_t k = 0; k < segment; ++k)
            {
                state ^= state << 13; state ^= state >> 17; state ^= state << 5;
                data[k] = (std::uint8_t) state;
            }

            const auto c = kmx::packageChecksum (data, (int) segment);
            data[segment] = (std::uint8_t) (c & 0xFF);
            data[segment + 1] = (std::uint8_t) (c >> 8);
            p += segment + recordOverhead;
        }

        return out;
    }
}
