// kmx-devices: what to run when the controller is "not recognized".
//
//   kmx-devices [--table FILE]              every HID device, and why one is not used
//   kmx-devices [--table FILE] udev-rule    the udev rule for the table in force
//   kmx-devices [--table FILE] table        the table in force, in the file's syntax
//
// It reads the device table from where the installed hidgate library does:
// /etc/kmxupdateprogram/hidgate-devices.txt, then hidgate-devices.txt beside
// the library (<prefix>/lib/kmxupdateprogram when installed, bin/ of a build
// tree), else the built-in table.

#include "DeviceReport.h"
#include "ModuleLocation.h"

#include <iostream>
#include <string>

using namespace hidgate_hidapi;

int main (int argc, char** argv)
{
    std::vector<std::filesystem::path> candidates;
    std::string command;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];

        if (arg == "--table" && i + 1 < argc)
            candidates = { std::filesystem::u8path (argv[++i]) };
        else if (command.empty() && (arg == "udev-rule" || arg == "table"))
            command = arg;
        else
        {
            std::cerr << "usage: kmx-devices [--table FILE] [udev-rule | table]\n";
            return 2;
        }
    }

    if (candidates.empty())
    {
        const auto tools = moduleFolder();
        candidates = deviceTableCandidates (tools.parent_path() / "lib" / "kmxupdateprogram");
        candidates.push_back (tools.parent_path() / "bin" / "hidgate-devices.txt");
    }

    const auto table = loadDeviceTable (candidates, std::cerr);

    if (command == "udev-rule")
    {
        std::cout << udevRule (table);
        return 0;
    }

    if (command == "table")
    {
        std::cout << formatDeviceTable (table);
        return 0;
    }

    return kmx_devices::listDevices (systemBackend(), table, candidates, std::cout);
}
