/*
 * Produces the text umockdev turns into sysfs entries for one plugged device: four records, parent
 * first, with a blank line between them. Each record opens with P: and its path, then holds E:
 * uevent properties, A: attributes, H: a binary attribute in hex and L: a link. hex pads numbers
 * as sysfs shows them, and the report descriptor's bytes go into the HID record as hex.
 */
#include "SysfsLayout.h"
#include "Bed.h"

#include <cstdio>
#include <sstream>

namespace hidbed
{
namespace
{
    // Two upper-case digits per byte with no separator: {0x06, 0xFF} gives "06FF".
    std::string hexBytes (const Bytes& bytes)
    {
        std::string s;
        for (auto b : bytes)
            s += hex (b, 2, true);
        return s;
    }
}

// This only pads: a value wider than digits is written in full, so hex (0x12345, 4) gives "12345".
std::string hex (int value, int digits, bool upper)
{
    char text[16];
    std::snprintf (text, sizeof (text), upper ? "%0*X" : "%0*x", digits, value);
    return text;
}

// 64-byte input and output reports without report numbers, in the
// device's usage page.
Bytes reportDescriptor (int usagePage)
{
    // The usage page goes low byte first: 0xFF00 gives 0x00, 0xFF.
    return { 0x06, (std::uint8_t) (usagePage & 0xFF), (std::uint8_t) (usagePage >> 8),
             0x09, 0x01, 0xA1, 0x01,
             0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x40,
             0x09, 0x01, 0x81, 0x02,
             0x09, 0x01, 0x91, 0x02,
             0xC0 };
}

// umockdev's record format: the USB device, its interface, the HID
// device and its hidraw node, as the kernel lays them out.
std::string describe (const Device& d)
{
    const auto& s = d.identity;
    const auto vid = hex (s.vendor, 4), pid = hex (s.product, 4);
    const auto VID = hex (s.vendor, 4, true), PID = hex (s.product, 4, true);
    // The HID device's own folder name, the target of the hidraw node's relative device link.
    const auto hidName = d.hidPath.substr (d.hidPath.rfind ('/') + 1);
    std::ostringstream o;

    // PRODUCT is unpadded lower-case hex, so the default identity gives 3f5a/e07/105, and std::dec
    // then returns the stream to decimal for the fields after it. HID_ID pads to eight digits:
    // 0003:00003F5A:00000E07.
    o << "P: " << d.usbPath << "\n"
      << "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n"
      << "E: PRODUCT=" << std::hex << s.vendor << "/" << s.product << "/" << s.release << std::dec << "\n"
      << "E: BUSNUM=001\nE: DEVNUM=" << hex (d.port + 1, 3) << "\n"
      << "A: idVendor=" << vid << "\nA: idProduct=" << pid << "\nA: bcdDevice=" << hex (s.release, 4) << "\n"
      << "A: manufacturer=" << s.manufacturer << "\nA: product=" << s.productName << "\nA: serial=" << s.serial << "\n"
      << "A: busnum=1\nA: devnum=" << d.port + 1 << "\nA: speed=12\nA: bDeviceClass=00\nA: bNumInterfaces= 1\n\n"

      << "P: " << d.interfacePath << "\n"
      << "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n"
      << "E: PRODUCT=" << std::hex << s.vendor << "/" << s.product << "/" << s.release << std::dec << "\n"
      << "E: INTERFACE=3/0/0\n"
      << "A: bInterfaceNumber=" << hex (s.interfaceNumber, 2) << "\n"
      << "A: bInterfaceClass=03\nA: bInterfaceSubClass=00\nA: bInterfaceProtocol=00\nA: bNumEndpoints=02\n\n"

      << "P: " << d.hidPath << "\n"
      << "E: SUBSYSTEM=hid\n"
      << "E: HID_ID=0003:0000" << VID << ":0000" << PID << "\n"
      << "E: HID_NAME=" << s.manufacturer << " " << s.productName << "\n"
      << "E: HID_PHYS=usb-0000:00:14.0-" << d.port << "/input" << s.interfaceNumber << "\n"
      << "E: HID_UNIQ=" << s.serial << "\n"
      << "E: MODALIAS=hid:b0003g0001v0000" << VID << "p0000" << PID << "\n"
      << "H: report_descriptor=" << hexBytes (reportDescriptor (s.usagePage)) << "\n\n"

      << "P: " << d.hidrawPath << "\n"
      << "E: SUBSYSTEM=hidraw\n"
      << "E: DEVNAME=/dev/hidraw" << d.node << "\n"
      << "E: MAJOR=" << hidrawMajor << "\nE: MINOR=" << d.node << "\n"
      << "A: dev=" << hidrawMajor << ":" << d.node << "\n"
      << "L: device=../../../" << hidName << "\n";
    return o.str();
}
}
