// Build step: writes the udev rule for the built-in device table, so the
// identifiers live in one place (DeviceTable.cpp).
//
//   hidgate-udev-rule OUT

#include "DeviceTable.h"

#include <fstream>
#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: hidgate-udev-rule OUT\n";
        return 2;
    }

    std::ofstream out (argv[1], std::ios::binary | std::ios::trunc);
    out << hidgate_hidapi::udevRule (hidgate_hidapi::builtInDeviceTable());
    out.close();

    if (! out)
    {
        std::cerr << "hidgate-udev-rule: cannot write " << argv[1] << "\n";
        return 1;
    }

    return 0;
}
