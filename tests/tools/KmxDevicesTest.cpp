/*
 * Runs kmx_devices::listDevices over ListedDevices, a Backend with a fixed device list and a
 * refusal reason stored per path, and checks the text report and the exit status. run passes a
 * device table together with the path its file would have, and it checks afterwards that every
 * handle listDevices opened was closed again. The cases cover an empty system, a composite
 * controller whose reports come through a configured interface, known devices that cannot be
 * opened, and the udev rule that the permission advice points to.
 */
#include <gtest/gtest.h>

#include "DeviceReport.h"

#include <map>
#include <sstream>

using namespace hidgate_hidapi;

namespace
{
// The system as kmx-devices sees it: listed devices, each opening or
// refusing with a reason.
class ListedDevices final : public Backend
{
public:
    void add (DeviceInfo info, OpenFailure refusal = OpenFailure::none)
    {
        // Keyed by path, so a repeated path replaces the earlier refusal while both entries stay
        // listed.
        refusals[info.path] = refusal;
        devices.push_back (std::move (info));
    }

    int init() override { return 0; }
    void exit() override {}
    std::vector<DeviceInfo> enumerate() override { return devices; }

    Handle open (const std::string& path) override
    {
        // operator[] gives OpenFailure::none for an unlisted path, so such a path opens. The
        // backend itself is returned as a non-null handle, and openHandles counts opens minus
        // closes.
        if (refusals[path] != OpenFailure::none)
            return nullptr;
        ++openHandles;
        return this;
    }

    void close (Handle) override { --openHandles; }
    // Writes and reads always fail with -1, so these tests rely only on what listing and opening
    // reveal.
    int write (Handle, const std::uint8_t*, std::size_t) override { return -1; }
    int read (Handle, std::uint8_t*, std::size_t, int) override { return -1; }
    // Returns the same reason open refused with, so the cause in the report matches the refusal.
    OpenFailure whyNotOpened (const std::string& path) override { return refusals[path]; }

    std::vector<DeviceInfo> devices;
    std::map<std::string, OpenFailure> refusals;
    int openHandles = 0;
};

DeviceInfo device (const std::string& path, std::uint16_t vid, std::uint16_t pid, int interfaceNumber, int usagePage)
{
    DeviceInfo d;
    d.path = path;
    d.vendorId = vid;
    d.productId = pid;
    // 0x0105 appears as "release 0x0105" and as "firmware 1.05" in the expected report.
    d.releaseNumber = 0x0105;
    d.interfaceNumber = interfaceNumber;
    d.usagePage = usagePage;
    d.manufacturer = "KMX";
    d.product = "KMX-Q7";
    d.serial = "S1";
    return d;
}

std::string run (ListedDevices& system, const DeviceTable& table, int& status)
{
    std::ostringstream out;
    // The report names this path; with the built-in table it says no file exists there.
    status = kmx_devices::listDevices (system, table, { "/etc/kmxupdateprogram/hidgate-devices.txt" }, out);
    EXPECT_EQ (system.openHandles, 0);
    return out.str();
}

bool has (const std::string& text, const std::string& part) { return text.find (part) != std::string::npos; }
}

TEST (KmxDevices, NoDevicesAtAllExitsOneAndSaysSo)
{
    ListedDevices system;
    int status = -1;
    const auto out = run (system, builtInDeviceTable(), status);
    EXPECT_EQ (status, 1);
    EXPECT_TRUE (has (out, "the built-in one (no hidgate-devices.txt at /etc/kmxupdateprogram/hidgate-devices.txt)")) << out;
    EXPECT_TRUE (has (out, "The system shows no HID devices.")) << out;
    EXPECT_TRUE (has (out, "No device the table knows is attached")) << out;
}

TEST (KmxDevices, ACompositeControllerThatOpensIsReadyOnItsSelectedInterface)
{
    ListedDevices system;
    // A device outside the table that refuses permission is only noted and does not change the
    // exit status of 0.
    system.add (device ("/dev/hidraw0", 0x046D, 0xC077, 0, 0x0001), OpenFailure::permission);   // a mouse
    system.add (device ("/dev/hidraw1", kmxVendorId, kmxQ7UpdateProductId, 0, 0x0001));
    system.add (device ("/dev/hidraw2", kmxVendorId, kmxQ7UpdateProductId, 1, 0xFF00));

    std::ostringstream errors;
    // interface=1 makes interface 1 the one used, so hidraw1 on interface 0 is reported as not
    // used and hidraw2 as ready.
    const auto table = parseDeviceTable ("0x3F5A 0x0E07 14 interface=1\n", "/etc/kmxupdateprogram/hidgate-devices.txt", errors);

    int status = -1;
    const auto out = run (system, table, status);
    EXPECT_EQ (status, 0) << out;
    EXPECT_TRUE (has (out, "Device table: /etc/kmxupdateprogram/hidgate-devices.txt\n")) << out;
    EXPECT_TRUE (has (out, "046d:c077  release 0x0105  interface 0  usage page 0x0001  \"KMX\" \"KMX-Q7\"\n"
                           "    /dev/hidraw0\n"
                           "    not in the device table\n"
                           "    cannot be opened: no permission (usual for devices the update program does not use).\n"))
        << out;
    EXPECT_TRUE (has (out, "    /dev/hidraw1\n    known device, but another of its interfaces carries the reports: not used\n")) << out;
    EXPECT_TRUE (has (out, "    /dev/hidraw2\n    known: type 14, firmware 1.05\n    can be opened\n")) << out;
    EXPECT_TRUE (has (out, "Ready: the update program can use 1 device.")) << out;
}

TEST (KmxDevices, AKnownDeviceThatCannotBeOpenedExitsOneWithTheLikelyCause)
{
    struct Case
    {
        OpenFailure why;
        const char* says;
    };
    // Each refusal reason has its own wording; only the permission case adds the udev advice.
    const Case cases[] {
        { OpenFailure::permission, "no permission.\n       Install the udev rule" },
        { OpenFailure::busy, "busy, another program holds it" },
        { OpenFailure::gone, "it went away" },
        { OpenFailure::unknown, "the system gives no reason" },
    };

    for (const auto& c : cases)
    {
        ListedDevices system;
        system.add (device ("/dev/hidraw3", kmxVendorId, kmxQ7UpdateProductId, 0, 0xFF00), c.why);

        int status = -1;
        const auto out = run (system, builtInDeviceTable(), status);
        EXPECT_EQ (status, 1) << out;
        EXPECT_TRUE (has (out, "known: type 14")) << out;
        EXPECT_TRUE (has (out, c.says)) << out;
        EXPECT_TRUE (has (out, "A device the table knows is attached but cannot be opened")) << out;
    }

    // The rule it points to covers what the table lists.
    std::ostringstream errors;
    // Two table lines for the same vendor and product, differing only in interface and in the case
    // of the hex digits.
    const auto table = parseDeviceTable ("0x1234 0xabcd 14 interface=2\n0x1234 0xABCD 14 interface=3\n", "t", errors);
    const auto rule = udevRule (table);
    EXPECT_TRUE (has (rule, "ATTRS{idVendor}==\"1234\", ATTRS{idProduct}==\"abcd\", TAG+=\"uaccess\"\n")) << rule;
    // "abcd" appears only once, so both lines collapse into a single rule written in lowercase hex
    // without the 0x.
    EXPECT_EQ (rule.find ("abcd"), rule.rfind ("abcd")) << "one line per USB device: " << rule;
}
