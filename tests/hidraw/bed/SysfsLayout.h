#pragma once

// How a plugged device looks to the system: the USB device, its interface,
// the HID device and its hidraw node in umockdev's record format, laid out as
// the kernel lays them out, and the HID report descriptor the node gives.

#include <cstdint>
#include <string>
#include <vector>

namespace hidbed
{
struct Device;
using Bytes = std::vector<std::uint8_t>;

constexpr int hidrawMajor = 241;

// 64-byte input and output reports without report numbers, in the usage page.
Bytes reportDescriptor (int usagePage);

// The device's four sysfs entries, parent first, for umockdev_testbed_add_from_string.
std::string describe (const Device& d);

// value in 'digits' hexadecimal digits, as sysfs writes them.
std::string hex (int value, int digits, bool upper = false);
}
