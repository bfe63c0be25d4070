#pragma once

// The devices this library knows, as data: which vendor/product pairs it
// lists, under which type code, which HID interface of a composite device
// carries the reports, and where the firmware version comes from. The table
// is read from hidgate-devices.txt (format in README.md, "The device table");
// the built-in one below applies when no file is found. The udev rule that
// gives the user access to the devices is generated from the same table.

#include "Backend.h"

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace hidgate_hidapi
{
enum class VersionSource
{
    bcdRelease,
    none
};

struct KnownDevice
{
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    int type = 0;
    int interfaceNumber = -1;   // -1: any interface
    int usagePage = -1;         // -1: any usage page
    VersionSource version = VersionSource::bcdRelease;

    bool matches (const DeviceInfo& info) const;
    int versionOf (const DeviceInfo& info) const;
};

struct DeviceTable
{
    std::vector<KnownDevice> devices;
    std::filesystem::path transcriptFile;   // empty: no recording
    std::filesystem::path source;           // the file read; empty for the built-in table

    // The entry that knows this HID interface, or null.
    const KnownDevice* find (const DeviceInfo& info) const;
};

// KMX-Q7 started in its update mode.
constexpr std::uint16_t kmxVendorId = 0x3F5A;
constexpr std::uint16_t kmxQ7UpdateProductId = 0x0E07;
constexpr int kmxQ7UpdateType = 14;

DeviceTable builtInDeviceTable();

// The USB device release number holds the firmware version as BCD
// major.minor: 0x0105 is 1.05, reported as 105.
int versionFromRelease (std::uint16_t release);

// Reads a table's text. A line that cannot be read is reported on
// `errors` as "<file>:<line>: <why>" and left out; the rest applies.
// A relative record_transcript path is taken from the file's folder.
DeviceTable parseDeviceTable (const std::string& text, const std::filesystem::path& file, std::ostream& errors);

// The first of `candidates` that exists, parsed; the built-in table when
// none does. A file that exists but cannot be read is reported and skipped.
DeviceTable loadDeviceTable (const std::vector<std::filesystem::path>& candidates, std::ostream& errors);

// The table in the file's own syntax.
std::string formatDeviceTable (const DeviceTable& table);

// The udev rule that lets the user at the seat open the table's devices.
std::string udevRule (const DeviceTable& table);

// The HID interfaces the table knows, one per USB device: a composite
// device lists one entry per interface (and on Windows per top-level
// collection), and only one of them becomes a device. Entries of one USB
// device share vendor, product and the USB device they sit on (or, where
// the system does not say, the serial number); of those the table
// selects, the lowest interface number, then usage page, then path wins.
struct Selected
{
    std::size_t index;   // into the enumerated list
    const KnownDevice* known;
};

std::vector<Selected> selectDevices (const DeviceTable& table, const std::vector<DeviceInfo>& listed);
}
