#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kmxbench
{
    // 256 KiB of segment data: eight enabled segments of 32 KiB each, of
    // pseudo-random bytes, version 1.10, checksums in place.
    constexpr std::size_t packagePayload = 256u << 10;

    std::vector<std::uint8_t> makeBenchPackage();

    // The reports one transfer of that package sends when the controller
    // reports the end at its first finish poll: the start, each segment's
    // request and slices, and that poll.
    int reportsPerTransfer();
}
