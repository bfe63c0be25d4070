/*
 * Fills the 64-byte transfer reports in a caller's buffer. Start, segment and finish reports are
 * zeroed first and then get their fields. A slice report writes its two header bytes and then 62
 * data bytes, padded with 0xFF, which together cover all 64 bytes.
 */
#include "transfer/Reports.h"

#include <cstring>

namespace kmx
{
namespace Reports
{
    namespace
    {
        // Keeps only the low 24 bits, low byte first: 0x01234567 becomes 67 45 23.
        void put24 (std::uint8_t* at, std::uint32_t value)
        {
            at[0] = (std::uint8_t) (value & 0xFF);
            at[1] = (std::uint8_t) ((value >> 8) & 0xFF);
            at[2] = (std::uint8_t) ((value >> 16) & 0xFF);
        }
    }

    void buildStart (std::uint8_t* report, const Announcement& a)
    {
        std::memset (report, 0, reportSize);
        report[0] = startRequest;
        report[1] = 0x00;
        // For example, version 123 (0x7B) becomes 0x7B0, sent as 0x07 then 0xB0.
        report[2] = (std::uint8_t) ((a.version >> 4) & 0xFF);
        report[3] = (std::uint8_t) ((a.version << 4) & 0xFF);
        put24 (report + 4, a.payloadSize);

        for (int i = 0; i < segmentCount; ++i)
        {
            // Eight 6-byte entries starting at byte 7 end at byte 54, inside the 64 bytes.
            auto* entry = report + 7 + 6 * i;
            entry[0] = (std::uint8_t) ((i + 1) | ((a.enabled[i] != 0 ? 1 : 0) << 7));
            put24 (entry + 1, a.lengths[i]);
            entry[4] = (std::uint8_t) (a.checksums[i] & 0xFF);
            entry[5] = (std::uint8_t) (a.checksums[i] >> 8);
        }
    }

    void buildSegment (std::uint8_t* report, int segmentNumber)
    {
        std::memset (report, 0, reportSize);
        report[0] = segmentRequest;
        report[1] = (std::uint8_t) segmentNumber;
    }

    void buildSlice (std::uint8_t* report, int segmentNumber,
                     const std::uint8_t* data, std::uint32_t length, std::uint32_t sliceIndex)
    {
        report[0] = sliceRequest;
        report[1] = (std::uint8_t) segmentNumber;

        // In 64 bits, so the multiplication cannot wrap. For example, length 100 and slice 1 give
        // first 62, 38 bytes available and n 38, followed by 24 bytes of 0xFF. A slice past the
        // end gets n 0 and is all 0xFF.
        const std::uint64_t first = (std::uint64_t) sliceIndex * sliceSize;
        const std::uint64_t available = first < length ? (std::uint64_t) length - first : 0;
        const auto n = (std::size_t) (available < (std::uint64_t) sliceSize ? available : (std::uint64_t) sliceSize);

        if (n > 0)
            std::memcpy (report + 2, data + first, n);

        std::memset (report + 2 + n, 0xFF, (std::size_t) sliceSize - n);
    }

    void buildFinish (std::uint8_t* report)
    {
        std::memset (report, 0, reportSize);
        report[0] = finishRequest;
    }
}
}
