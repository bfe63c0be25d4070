/*
 * Builds the transfer benchmarks' package in memory and counts the reports one transfer of it
 * sends. The buffer starts as spaces and gets the version bytes, then recordCount records laid end
 * to end, each with identifier, enabled flag, little-endian length, pseudo-random data and a
 * checksum stored low byte first behind the data.
 */
#include "BenchPackage.h"

#include "package/PackageChecksum.h"
#include "package/PackageLayout.h"
#include "transfer/Reports.h"

#include <algorithm>

using namespace kmx;

namespace kmxbench
{
    using namespace PackageLayout;

    namespace
    {
        constexpr auto segmentLength = (std::uint32_t) (packagePayload / recordCount);
    }

    std::vector<std::uint8_t> makeBenchPackage()
    {
        std::vector<std::uint8_t> out (fixedOverhead + packagePayload, ' ');
        std::uint32_t state = 2463534242u;

        std::copy_n ("110", 3, out.begin() + (long) versionOffset);
        std::size_t p = headerSize;

        for (int i = 0; i < recordCount; ++i)
        {
            std::copy_n ("KMX-Q7 ", identifierSize, out.begin() + (long) p);
            out[p + flagOffset] = 'Y';

            for (int b = 0; b < 4; ++b)
                out[p + lengthOffset + (size_t) b] = (std::uint8_t) (segmentLength >> (8 * b));

            auto* data = out.data() + p + dataOffset;

            // The generator state runs on across records, so no two segments repeat.
            for (std::uint32_t k = 0; k < segmentLength; ++k)
            {
                state ^= state << 13; state ^= state >> 17; state ^= state << 5;
                data[k] = (std::uint8_t) state;
            }

            const auto c = packageChecksum (data, (int) segmentLength);
            data[segmentLength] = (std::uint8_t) (c & 0xFF);
            data[segmentLength + 1] = (std::uint8_t) (c >> 8);
            p += segmentLength + recordOverhead;
        }

        return out;
    }

    int reportsPerTransfer()
    {
        // Start, each record's request and slices, and one finish poll.
        return 1 + recordCount * (1 + (int) Reports::sliceCount (segmentLength)) + 1;
    }
}
