#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

#include "package/PackageLayout.h"

namespace kmx
{
// One segment as the checked package describes it.
struct PackageSegment
{
    std::uint32_t length = 0;
    std::uint16_t checksum = 0;   // computed over the segment's data
    bool enabled = false;         // write flag 'Y'
};

// What the program keeps of the package it found at start-up.
struct LoadedPackage
{
    bool valid = false;
    int version = -1;   // major * 100 + minor; -1 unless valid
    int size = 0;       // payload bytes; 0 unless valid
    PackageSegment segments[PackageLayout::recordCount];

    // The file the segments' data is read from again when they are sent.
    juce::File file;
};

// Reads `file` and checks it, with `identifier` the seven bytes each
// record starts with. A file that is missing, unreadable or fails the
// check gives a package that is not valid.
LoadedPackage loadPackage (const juce::File& file, const char* identifier);
}
