/*
 * Builds package files for tests field by field, with defaults that make a well-formed file and
 * every field open to being set wrong. bytes() writes a 36-byte header, then, for each of the
 * eight records, 36 fixed bytes, its data and a two-byte checksum, then any trailing bytes. With
 * every record empty that comes to 36 + 8 × 38 = 340 bytes. valid() and edgePackage() fill the
 * records with patterned data of differing lengths.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "package/PackageChecksum.h"

// Builds package files byte by byte, with every field open to being made wrong.
struct CraftedRecord
{
    std::string identifier = "KMX-Q7 ";
    std::uint8_t flag = 'Y';
    std::string hexDigits = "0000";
    std::vector<std::uint8_t> data;
    // Only the written length changes, not the data written, so the two can disagree.
    std::optional<std::uint32_t> lengthField;      // instead of data.size()
    std::optional<std::uint16_t> storedChecksum;   // instead of the right one
    // The checksum is written low byte first unless this is set.
    bool checksumHighByteFirst = false;
};

struct CraftedPackage
{
    std::string versionDigits = "123";
    CraftedRecord records[8];
    std::vector<std::uint8_t> trailing;

    // A valid package whose eight segments have different lengths and data.
    static CraftedPackage valid()
    {
        CraftedPackage p;

        for (int i = 0; i < 8; ++i)
        {
            auto& r = p.records[i];
            // Records 2 and 5 are disabled; lengths run 5, 42, 79 and so on up to 264, 1076 bytes
            // in all.
            r.flag = (i % 3 == 2) ? 'N' : 'Y';
            r.data.resize ((size_t) (i * 37 + 5));

            for (size_t k = 0; k < r.data.size(); ++k)
                r.data[k] = (std::uint8_t) (k * 131 + (size_t) i * 17 + 3);
        }

        return p;
    }

    std::uint32_t dataTotal() const
    {
        std::uint32_t total = 0;

        for (auto& r : records)
            total += (std::uint32_t) r.data.size();

        return total;
    }

    std::vector<std::uint8_t> bytes() const
    {
        std::vector<std::uint8_t> out;
        // Pads with spaces to width and cuts longer text, so each field keeps its size; put ("",
        // 13) writes 13 spaces.
        auto put = [&out] (const std::string& s, size_t width) {
            for (size_t i = 0; i < width; ++i)
                out.push_back (i < s.size() ? (std::uint8_t) s[i] : (std::uint8_t) ' ');
        };

        put ("crafted header", 20);
        put (versionDigits, 3);
        put ("", 13);

        for (auto& r : records)
        {
            put (r.identifier, 7);
            put ("........", 8);
            out.push_back (r.flag);
            put ("", 4);
            put (r.hexDigits, 4);
            put ("", 8);

            const auto n = r.lengthField.value_or ((std::uint32_t) r.data.size());
            // Four bytes, low first: 300 gives 2C 01 00 00.
            for (int b = 0; b < 4; ++b)
                out.push_back ((std::uint8_t) (n >> (8 * b)));

            out.insert (out.end(), r.data.begin(), r.data.end());

            // Computed over the record's data alone.
            const auto c = r.storedChecksum.value_or (kmx::packageChecksum (r.data.data(), (int) r.data.size()));
            const std::uint8_t low = (std::uint8_t) c, high = (std::uint8_t) (c >> 8);
            out.push_back (r.checksumHighByteFirst ? high : low);
            out.push_back (r.checksumHighByteFirst ? low : high);
        }

        out.insert (out.end(), trailing.begin(), trailing.end());
        return out;
    }
};

// A package whose segments show the interesting cases for a transfer: several
// slices, exactly one slice, one byte over, empty but enabled, disabled, odd
// sizes.
inline CraftedPackage edgePackage()
{
    const std::size_t lengths[8] = { 200, 62, 63, 0, 100, 50, 1, 130 };
    CraftedPackage p;
    p.versionDigits = "123";

    for (int i = 0; i < 8; ++i)
    {
        auto& r = p.records[i];
        // Segment 3 is empty but enabled, and segment 4 is disabled.
        r.flag = i == 4 ? 'N' : 'Y';
        r.data.resize (lengths[i]);

        for (std::size_t k = 0; k < r.data.size(); ++k)
            r.data[k] = (std::uint8_t) (k * 29 + (std::size_t) i * 71 + 5);
    }

    return p;
}
