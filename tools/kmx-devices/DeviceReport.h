#pragma once

// What kmx-devices says: every HID device the system shows, whether the
// device table knows it, whether it can be opened and, when not, the likely
// reason in plain words. Over a hidgate Backend, so it can be tested with a
// fake one.

#include "Backend.h"
#include "DeviceTable.h"

#include <filesystem>
#include <iosfwd>
#include <vector>

namespace kmx_devices
{
// Lists the devices on `out`. Returns the exit status: 0 when a device
// the table knows can be opened, 1 otherwise.
int listDevices (hidgate_hidapi::Backend& backend, const hidgate_hidapi::DeviceTable& table,
                 const std::vector<std::filesystem::path>& lookedAt, std::ostream& out);
}
