/*
 * Prints a report on every HID device the backend lists. It first names the device table in force,
 * then starts the backend, enumerates the devices and has the table select the ones it uses. For
 * each device it prints the identifiers and path and says whether the table selects it, knows only
 * its vendor and product, or does not know it; it then tries to open and close it. After the
 * backend is shut down, a summary line and the exit status depend on how many selected devices
 * opened.
 */
#include "DeviceReport.h"

#include <cstdio>
#include <ostream>
#include <string>

namespace kmx_devices
{
namespace
{
    using namespace hidgate_hidapi;

    // The output is zero-padded to at least `digits` characters, and longer values still appear in
    // full: hex (0x1a, 4) gives "001a", hex (0x12345, 4) gives "12345".
    std::string hex (unsigned value, int digits)
    {
        char text[16];
        std::snprintf (text, sizeof (text), "%0*x", digits, value);
        return text;
    }

    const char* const installRule =
        "       Install the udev rule for the table in force, then replug the controller:\n"
        "         kmx-devices udev-rule | sudo tee /etc/udev/rules.d/70-kmx-q7.rules\n"
        "         sudo udevadm control --reload && sudo udevadm trigger --subsystem-match=hidraw\n";

    // Why a device could not be opened, for a person.
    std::string explain (OpenFailure why, bool known)
    {
        // `known` only changes the permission text: a device the table knows gets the udev-rule
        // instructions, any other is told the refusal is expected.
        switch (why)
        {
            case OpenFailure::permission:
                return known ? std::string ("cannot be opened: no permission.\n") + installRule
                             : "cannot be opened: no permission (usual for devices the update program does not use).\n";
            case OpenFailure::busy:
                return "cannot be opened: busy, another program holds it. Close other programs that talk\n"
                       "       to the controller (another copy of the update program, the maker's tools), then try again.\n";
            case OpenFailure::gone:
                return "cannot be opened: it went away while being looked at (unplugged or restarted?).\n";
            // A failure with no reason, or one not recognised, falls through to the general
            // sentence below.
            case OpenFailure::none:
            case OpenFailure::unknown:
                break;
        }

        return "cannot be opened; the system gives no reason.\n";
    }
}

int listDevices (Backend& backend, const DeviceTable& table, const std::vector<std::filesystem::path>& lookedAt, std::ostream& out)
{
    // An empty source means no table file was read, so the paths that were tried are listed
    // instead.
    if (! table.source.empty())
    {
        out << "Device table: " << table.source.u8string() << "\n";
    }
    else
    {
        out << "Device table: the built-in one (no hidgate-devices.txt at";
        for (const auto& p : lookedAt)
            out << " " << p.u8string();
        out << ")\n";
    }

    // If the backend fails to start, nothing is enumerated and exit is not called.
    if (backend.init() != 0)
    {
        out << "The system's HID access (hidapi) could not be started.\n";
        return 1;
    }

    const auto listed = backend.enumerate();
    const auto selected = selectDevices (table, listed);

    int usable = 0, knownSeen = 0;
    out << "\n";

    for (std::size_t i = 0; i < listed.size(); ++i)
    {
        const auto& d = listed[i];
        const Selected* chosen = nullptr;
        // `selected` refers to devices by their index in `listed`; if several entries share an
        // index, the last one is used.
        for (const auto& s : selected)
            if (s.index == i)
                chosen = &s;

        out << hex (d.vendorId, 4) << ":" << hex (d.productId, 4)
            << "  release 0x" << hex (d.releaseNumber, 4)
            << "  interface " << (d.interfaceNumber >= 0 ? std::to_string (d.interfaceNumber) : std::string ("?"))
            << "  usage page 0x" << hex ((unsigned) d.usagePage, 4)
            << "  \"" << d.manufacturer << "\" \"" << d.product << "\"\n"
            << "    " << d.path << "\n";

        // Known by vendor and product, whichever interface this is.
        bool known = false;
        // This match ignores the interface, so a known device whose interface was not selected
        // still gets the "not used" line and the udev advice.
        for (const auto& k : table.devices)
            known = known || (k.vendorId == d.vendorId && k.productId == d.productId);

        if (chosen != nullptr)
        {
            // A selected device counts here even if it later fails to open; the summary uses this
            // to tell "attached but cannot be opened" from "not attached".
            ++knownSeen;
            out << "    known: type " << chosen->known->type;
            if (chosen->known->version == VersionSource::bcdRelease)
            {
                const int v = chosen->known->versionOf (d);
                // The version is read as hundredths, and a zero is inserted for small remainders:
                // 105 prints as "1.05" and 110 as "1.10".
                out << ", firmware " << v / 100 << "." << (v % 100 < 10 ? "0" : "") << v % 100;
            }
            out << "\n";
        }
        else if (known)
        {
            out << "    known device, but another of its interfaces carries the reports: not used\n";
        }
        else
        {
            out << "    not in the device table\n";
        }

        // The handle is opened only to test access and is closed at once. Only selected devices
        // that open count toward `usable`.
        if (const auto handle = backend.open (d.path); handle != nullptr)
        {
            backend.close (handle);
            out << "    can be opened\n";
            usable += chosen != nullptr ? 1 : 0;
        }
        else
        {
            out << "    " << explain (backend.whyNotOpened (d.path), known);
        }
    }

    // The backend is shut down only after every device has been opened and closed.
    backend.exit();

    if (listed.empty())
        out << "The system shows no HID devices.\n";

    out << "\n";

    if (usable > 0)
    {
        out << "Ready: the update program can use " << usable << (usable == 1 ? " device.\n" : " devices.\n");
        return 0;
    }

    // Reached when no selected device opened; the hint depends on whether one was seen at all.
    if (knownSeen > 0)
        out << "A device the table knows is attached but cannot be opened; the reason is given above.\n";
    else
        out << "No device the table knows is attached. Connect the controller and start it in its update\n"
               "mode. If it is listed above under other identifiers, add a line for it to the device table\n"
               "(kmx-devices table prints the one in force) and install the matching udev rule.\n";

    return 1;
}
}
