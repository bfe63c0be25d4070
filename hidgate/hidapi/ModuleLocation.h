#pragma once

// Where this code runs from, as the system tells it (never from the working
// folder or argv[0]), and so where the device table is looked for.

#include <filesystem>
#include <string>
#include <vector>

namespace hidgate_hidapi
{
// The folder of the module (shared library or executable) that holds
// this code; empty if the system does not say.
std::filesystem::path moduleFolder();

// The device table files in the order they are tried: on Linux
// /etc/kmxupdateprogram/hidgate-devices.txt first, then
// hidgate-devices.txt in `besideModule` (by default moduleFolder()).
std::vector<std::filesystem::path> deviceTableCandidates (const std::filesystem::path& besideModule = moduleFolder());
}
