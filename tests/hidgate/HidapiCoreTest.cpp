/*
 * Tests the hidapi hidgate's Core against FakeHidapi: the device table's parsing and loading,
 * identity matching, BCD versions, device numbering, interface selection on composite devices, the
 * framing of writes, input queueing and posting, device loss, concurrent use and the session
 * transcript. The HidapiLogic fixture builds a Core over the fake and posts its messages to a
 * SinkRecorder. With the hour-long interval the test itself drives each pass through refresh();
 * tests that need passes on their own give 5 ms. TearDown stops and finalizes any Core, then
 * checks that the fake holds no open handle.
 */
#include <gtest/gtest.h>

#include "Core.h"
#include "DeviceTable.h"
#include "FakeHidapi.h"
#include "SinkRecorder.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <fstream>
#include <random>
#include <sstream>

using namespace hidgate_hidapi;

namespace
{
// With an hour between passes none runs during a test, so device changes show up only at start or
// after refresh().
constexpr auto manualOnly = std::chrono::hours (1);   // the test drives every pass

struct HidapiLogic : ::testing::Test
{
    // Same order as the HID_* calls: initialize, set the callback to the sink's window and
    // messages, then start.
    void startCore (std::chrono::milliseconds interval = manualOnly)
    {
        core = std::make_unique<Core> (fake, interval);
        core->initialize();
        core->setCallback (sink.window(), testInput, testArrival, testRemoval);
        core->start();
    }

    // The callback is cleared only after stop. The handle check runs even when no Core was made,
    // so every open in a test must be matched by a close.
    void TearDown() override
    {
        if (core != nullptr)
        {
            core->stop();
            core->setCallback (nullptr, 0, 0, 0);
            core->finalize();
            core.reset();
        }
        EXPECT_EQ (fake.totalOpenHandles(), 0);
    }

    // The next input report of a device, waiting for it; empty if none came.
    std::vector<std::uint8_t> takeInput (int number)
    {
        // Input comes in on Core's reading thread, so this polls every millisecond; after 10 s it
        // gives up with an empty vector, failing the caller's size check instead of hanging.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (10);

        while (std::chrono::steady_clock::now() < until)
        {
            unsigned char buffer[256];
            int length = 256;
            core->input (number, buffer, &length);
            if (length > 0)
                return std::vector<std::uint8_t> (buffer, buffer + length);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return {};
    }

    std::vector<int> listed()
    {
        int numbers[HIDGATE_MAX_DEVICES] {};
        const int n = core->enumerate (numbers);
        // A negative count becomes an empty list rather than a reversed range.
        return std::vector<int> (numbers, numbers + std::max (0, n));
    }

    FakeHidapi fake;
    SinkRecorder sink;
    std::unique_ptr<Core> core;
};
}

TEST (HidapiIdentity, BuiltInTableKnowsTheUpdateModeControllerOnly)
{
    const auto table = builtInDeviceTable();
    const auto typeOf = [&] (std::uint16_t vid, std::uint16_t pid) {
        DeviceInfo info;
        info.vendorId = vid;
        info.productId = pid;
        info.interfaceNumber = 3;
        const auto* known = table.find (info);
        return known != nullptr ? known->type : -1;
    };

    // Vendor and product must both match; one off in either is unknown (-1).
    EXPECT_EQ (typeOf (kmxVendorId, kmxQ7UpdateProductId), 14);
    EXPECT_EQ (typeOf (kmxVendorId, (std::uint16_t) (kmxQ7UpdateProductId + 1)), -1);
    EXPECT_EQ (typeOf ((std::uint16_t) (kmxVendorId + 1), kmxQ7UpdateProductId), -1);

    // The table also renders as a udev rule for hidraw, with lowercase four-digit hex ids and the
    // uaccess tag.
    EXPECT_EQ (udevRule (table).find ("SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"3f5a\", ATTRS{idProduct}==\"0e07\", TAG+=\"uaccess\"\n") != std::string::npos, true);
}

TEST (HidapiDeviceTable, ReadsDevicesSelectorsAndTheTranscriptAndReportsBadLines)
{
    // Numbers may be decimal or hex in either case (16218 is 0x3F5A), blank lines and # comments
    // are skipped, and the trailing comments give each bad line's number, counted from 1.
    const std::string text =
        "# our devices\n"
        "0x3F5A 0x0E07 14\n"
        "  16218 0x0e08 14 interface=1 usage_page=0xFF00 version=none   # the composite one\n"
        "0x3F5A 0x0E09 0 version=bcd\n"
        "\n"
        "0x3F5A 14\n"                        // 6: too few
        "0x13F5A 0x0E07 14\n"                // 7: vendor out of range
        "0x3F5A 0x0E07 -1\n"                 // 8: negative type
        "0x3F5A 0x0E07 14 interface=x\n"     // 9
        "0x3F5A 0x0E07 14 colour=red\n"      // 10
        "0x3F5A 0x0E07 14 version=ascii\n"   // 11
        "0xZZ 0x0E07 14\n"                   // 12
        "record_transcript sessions/my q7.txt\n"
        "record_transcript other.txt\n"   // 14: given already
        "record_transcript\n";            // 15: no name

    std::ostringstream errors;
    // The path names the errors' prefix and the folder a relative transcript name is resolved
    // against.
    const auto table = parseDeviceTable (text, std::filesystem::path ("/etc/kmx/hidgate-devices.txt"), errors);

    ASSERT_EQ (table.devices.size(), 3u);
    EXPECT_EQ (table.devices[0].vendorId, 0x3F5A);
    EXPECT_EQ (table.devices[0].productId, 0x0E07);
    EXPECT_EQ (table.devices[0].type, 14);
    // With no selector given, interface and usage page are -1, and the version comes from the BCD
    // release.
    EXPECT_EQ (table.devices[0].interfaceNumber, -1);
    EXPECT_EQ (table.devices[0].usagePage, -1);
    EXPECT_EQ (table.devices[0].version, VersionSource::bcdRelease);

    EXPECT_EQ (table.devices[1].vendorId, 16218);
    EXPECT_EQ (table.devices[1].productId, 0x0E08);
    EXPECT_EQ (table.devices[1].interfaceNumber, 1);
    EXPECT_EQ (table.devices[1].usagePage, 0xFF00);
    EXPECT_EQ (table.devices[1].version, VersionSource::none);

    EXPECT_EQ (table.devices[2].type, 0);
    // The name is the rest of the line, space included, resolved against /etc/kmx; the second
    // record_transcript is refused, so the first name stays.
    EXPECT_EQ (table.transcriptFile, std::filesystem::path ("/etc/kmx/sessions/my q7.txt"));

    std::vector<int> badLines;
    std::istringstream reported (errors.str());
    for (std::string line; std::getline (reported, line);)
    {
        const std::string prefix = "/etc/kmx/hidgate-devices.txt:";
        ASSERT_EQ (line.rfind (prefix, 0), 0u) << line;
        badLines.push_back (std::stoi (line.substr (prefix.size())));
    }
    // Bad lines are skipped and reported as path:line, and the good lines still load.
    EXPECT_EQ (badLines, (std::vector<int> { 6, 7, 8, 9, 10, 11, 12, 14, 15 }));

    // What it writes back reads as the same table.
    std::ostringstream none;
    // What formatDeviceTable writes parses without errors and keeps the selectors and
    // version=none.
    const auto again = parseDeviceTable (formatDeviceTable (table), "/etc/kmx/hidgate-devices.txt", none);
    EXPECT_EQ (none.str(), "");
    ASSERT_EQ (again.devices.size(), 3u);
    EXPECT_EQ (again.devices[1].usagePage, 0xFF00);
    EXPECT_EQ (again.devices[1].interfaceNumber, 1);
    EXPECT_EQ (again.devices[1].version, VersionSource::none);
}

TEST (HidapiDeviceTable, TheFirstFileFoundWinsAndTheBuiltInOneAppliesWithoutAny)
{
    // A random suffix keeps concurrent runs out of each other's folders.
    const auto folder = std::filesystem::temp_directory_path() / ("hidgate-table-" + std::to_string (std::random_device {}()));
    std::filesystem::create_directories (folder / "etc");
    std::filesystem::create_directories (folder / "lib");
    const auto etc = folder / "etc" / "hidgate-devices.txt";
    const auto lib = folder / "lib" / "hidgate-devices.txt";

    std::ostringstream errors;
    // Neither file exists: the source is empty and the one built-in entry applies.
    auto table = loadDeviceTable ({ etc, lib }, errors);
    EXPECT_TRUE (table.source.empty());
    ASSERT_EQ (table.devices.size(), 1u);
    EXPECT_EQ (table.devices[0].productId, kmxQ7UpdateProductId);

    // The lib file is used, and its transcript name resolves against the lib folder.
    std::ofstream (lib) << "0x1234 0x5678 14\nrecord_transcript t.txt\n";
    table = loadDeviceTable ({ etc, lib }, errors);
    EXPECT_EQ (table.source, lib);
    ASSERT_EQ (table.devices.size(), 1u);
    EXPECT_EQ (table.devices[0].vendorId, 0x1234);
    EXPECT_EQ (table.transcriptFile, folder / "lib" / "t.txt");

    // etc comes first in the list and wins, although it names no device: an empty table found
    // replaces the built-in one. Missing files are not reported as errors.
    std::ofstream (etc) << "# nothing known here\n";
    table = loadDeviceTable ({ etc, lib }, errors);
    EXPECT_EQ (table.source, etc);
    EXPECT_TRUE (table.devices.empty());
    EXPECT_EQ (errors.str(), "");

    std::filesystem::remove_all (folder);
}

TEST (HidapiIdentity, ReleaseNumberIsBcdMajorMinor)
{
    // The high byte is the major and the low byte the minor, each read as two decimal digits:
    // 0x0105 is 1 and 05, so 105; 0x1234 is 12 and 34, so 1234.
    const std::pair<std::uint16_t, int> cases[] {
        { 0x0105, 105 }, { 0x0100, 100 }, { 0x0210, 210 }, { 0x0099, 99 }, { 0x1234, 1234 }, { 0x0000, 0 }
    };

    for (const auto& [release, version] : cases)
        EXPECT_EQ (versionFromRelease (release), version) << std::hex << release;
}

TEST_F (HidapiLogic, ListsOnlyKnownDevicesWithTheirTypeAndVersion)
{
    // Only a table entry makes a device known: another maker's device and an unknown model of the
    // same maker are both ignored.
    fake.attach ("/dev/hidraw0", 0x046D, 0xC077, 0x0105);   // somebody's mouse
    fake.attach ("/dev/hidraw1", kmxVendorId, kmxQ7UpdateProductId, 0x0107);
    fake.attach ("/dev/hidraw2", kmxVendorId, 0x0001, 0x0105);   // same maker, unknown model
    startCore();

    const auto numbers = listed();
    ASSERT_EQ (numbers.size(), 1u);
    EXPECT_EQ (core->deviceType (numbers[0]), 14);
    EXPECT_EQ (core->deviceType (numbers[0] + 1), -1);

    int version[2] = { 0, 0 };
    // Returns 1 when a device of that type exists; release 0x0107 gives 107. For a type with no
    // device it returns 0 and leaves the array alone.
    EXPECT_EQ (core->firmwareVersion (14, version), 1);
    EXPECT_EQ (version[0], 107);

    int none[2] = { 0, 0 };
    EXPECT_EQ (core->firmwareVersion (0, none), 0);
    EXPECT_EQ (none[0], 0);

    // Present at the start: listed, not announced.
    EXPECT_EQ (sink.count(), 0u);
}

TEST_F (HidapiLogic, ACompositeDeviceGetsOneNumberOnTheInterfaceTheTableSelects)
{
    // One USB device with two HID interfaces (a keyboard-like one and the
    // vendor one carrying the reports), and a second such device.
    const auto interfaceOf = [] (const std::string& path, int number, int usagePage, const std::string& usb) {
        DeviceInfo info;
        info.path = path;
        info.vendorId = kmxVendorId;
        info.productId = kmxQ7UpdateProductId;
        info.releaseNumber = 0x0107;
        info.interfaceNumber = number;
        info.usagePage = usagePage;
        info.serial = "Q7-0001";
        info.usbDevice = usb;
        return info;
    };

    fake.attach (interfaceOf ("/dev/hidraw4", 0, 0x0001, "/sys/devices/usb1/1-1"));
    fake.attach (interfaceOf ("/dev/hidraw5", 1, 0xFF00, "/sys/devices/usb1/1-1"));
    fake.attach (interfaceOf ("/dev/hidraw6", 0, 0x0001, "/sys/devices/usb1/1-2"));
    fake.attach (interfaceOf ("/dev/hidraw7", 1, 0xFF00, "/sys/devices/usb1/1-2"));

    struct Case
    {
        const char* table;
        std::vector<std::string> opened;
        int version;
    };
    // Each case gives a table line, the paths Core should open and the version it reports.
    // interface=1 and usage_page=0xFF00 each pick hidraw5 and hidraw7, and version=none reports 0.
    // interface=0 with usage_page 0xFF00 matches no interface, since interface 0 has usage page
    // 0x0001, so nothing is listed.
    const Case cases[] {
        { "0x3F5A 0x0E07 14 interface=1", { "/dev/hidraw5", "/dev/hidraw7" }, 107 },
        { "0x3F5A 0x0E07 14 usage_page=0xFF00 version=none", { "/dev/hidraw5", "/dev/hidraw7" }, 0 },
        { "0x3F5A 0x0E07 14 interface=0 usage_page=0xFF00", {}, 0 },
        // No selector: still one number per USB device, the lowest interface.
        { "0x3F5A 0x0E07 14", { "/dev/hidraw4", "/dev/hidraw6" }, 107 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.table);
        std::ostringstream errors;
        // A new Core for each case; the table is set before initialize so the first pass uses it.
        core = std::make_unique<Core> (fake, manualOnly);
        core->setDeviceTable (parseDeviceTable (c.table, "t", errors));
        core->initialize();
        core->start();

        EXPECT_EQ (listed().size(), c.opened.size());
        for (const auto& path : { "/dev/hidraw4", "/dev/hidraw5", "/dev/hidraw6", "/dev/hidraw7" })
        {
            int handles = 0;
            // Read under the fake's lock, since Core's threads use the same nodes.
            fake.with (path, [&] (auto& n) { handles = n.openHandles; });
            const bool wanted = std::find (c.opened.begin(), c.opened.end(), path) != c.opened.end();
            EXPECT_EQ (handles, wanted ? 1 : 0) << path;
        }

        // Starts at -1 so that a reported 0, from version=none, shows as written.
        int version[2] = { -1, 0 };
        EXPECT_EQ (core->firmwareVersion (14, version), c.opened.empty() ? 0 : 1);
        if (! c.opened.empty())
            EXPECT_EQ (version[0], c.version);

        core->stop();
        core->finalize();
        core.reset();
    }

    // Where the system names no USB device the serial number groups them.
    fake.detach ("/dev/hidraw6");
    fake.detach ("/dev/hidraw7");
    // Re-attaching replaces the info of hidraw4 and hidraw5 with an empty usbDevice; their shared
    // serial then makes them one device.
    fake.attach (interfaceOf ("/dev/hidraw4", 0, 0x0001, ""));
    fake.attach (interfaceOf ("/dev/hidraw5", 1, 0xFF00, ""));
    startCore();
    EXPECT_EQ (listed().size(), 1u);
}

TEST_F (HidapiLogic, NumbersStayWhileAttachedAndAreNotReused)
{
    fake.attach ("a", kmxVendorId, kmxQ7UpdateProductId, 0x0105);
    fake.attach ("b", kmxVendorId, kmxQ7UpdateProductId, 0x0105);
    startCore();
    // Numbers are given from 1 in order of discovery.
    EXPECT_EQ (listed(), (std::vector<int> { 1, 2 }));

    fake.detach ("a");
    core->refresh();
    EXPECT_EQ (listed(), (std::vector<int> { 2 }));

    fake.attach ("a", kmxVendorId, kmxQ7UpdateProductId, 0x0105);
    core->refresh();
    // The returning path gets 3, not its old 1: a removed number is never handed out again.
    EXPECT_EQ (listed(), (std::vector<int> { 2, 3 }));

    const auto posted = sink.all();
    // Only the changes after start are posted: one removal, then one arrival.
    ASSERT_EQ (posted.size(), 2u);
    EXPECT_EQ (posted[0].message, testRemoval);
    EXPECT_EQ (posted[0].deviceNumber, 1);
    EXPECT_EQ (posted[1].message, testArrival);
    EXPECT_EQ (posted[1].deviceNumber, 3);
}

TEST_F (HidapiLogic, ADeviceThatCannotBeOpenedYetArrivesOnALaterPass)
{
    fake.attach ("a", kmxVendorId, kmxQ7UpdateProductId, 0x0105);
    fake.with ("a", [] (auto& n) { n.refuseOpen = true; });
    startCore();
    // A refused open leaves the device unlisted and unannounced, and it uses up no number: it
    // becomes 1 on the next pass.
    EXPECT_TRUE (listed().empty());

    fake.with ("a", [] (auto& n) { n.refuseOpen = false; });
    core->refresh();
    EXPECT_EQ (listed(), (std::vector<int> { 1 }));
    EXPECT_EQ (sink.countOf (testArrival), 1u);
}

TEST_F (HidapiLogic, WritesGoOutAsReportIdZeroAndSixtyFourBytes)
{
    fake.attach ("a", kmxVendorId, kmxQ7UpdateProductId, 0x0105);
    startCore();

    std::vector<std::uint8_t> full (64);
    for (size_t i = 0; i < full.size(); ++i)
        full[i] = (std::uint8_t) (0xF0 + i);

    // Core puts report ID 0 in front and pads to 64 bytes, so 3 bytes go out as 65 with zeros
    // after them. More than 64 bytes, null data or an unknown number is refused with 0, and
    // nothing is written.
    EXPECT_EQ (core->write (1, full.data(), 64), 1);
    EXPECT_EQ (core->write (1, full.data(), 3), 1);
    EXPECT_EQ (core->write (1, full.data(), 65), 0);
    EXPECT_EQ (core->write (1, nullptr, 64), 0);
    EXPECT_EQ (core->write (2, full.data(), 64), 0);

    std::vector<std::vector<std::uint8_t>> written;
    fake.with ("a", [&] (auto& n) { written = n.written; });
    ASSERT_EQ (written.size(), 2u);

    std::vector<std::uint8_t> expectedFull { 0 };
    expectedFull.insert (expectedFull.end(), full.begin(), full.end());
    EXPECT_EQ (written[0], expectedFull);

    std::vector<std::uint8_t> expectedShort (65, 0);
    std::copy (full.begin(), full.begin() + 3, expectedShort.begin() + 1);
    EXPECT_EQ (written[1], expectedShort);
}

TEST_F (HidapiLogic, InputIsQueuedOneMessagePerReportOldestFirst)
{
    fake.attach ("a", kmxVendorId, kmxQ7UpdateProductId, 0x0105);
    startCore();

    fake.with ("a", [] (auto& n) {
        for (std::uint8_t i = 1; i <= 3; ++i)
            n.input.push_back (std::vector<std::uint8_t> (64, i));
    });

    // One testInput message per queued report.
    ASSERT_TRUE (sink.waitFor (3));
    EXPECT_EQ (sink.countOf (testInput), 3u);

    for (std::uint8_t i = 1; i <= 3; ++i)
    {
        unsigned char buffer[256] {};
        int length = 256;
        core->input (1, buffer, &length);
        ASSERT_EQ (length, 64);
        EXPECT_EQ (buffer[0], i);
        EXPECT_EQ (buffer[63], i);
    }

    unsigned char buffer[256];
    int length = 256;
    core->input (1, buffer, &length);
    EXPECT_EQ (length, 0);

    // A shorter buffer takes the front of the report.
    fake.with ("a", [] (auto& n) { n.input.push_back (std::vector<std::uint8_t> (64, 9)); });
    ASSERT_TRUE (sink.waitFor (4));
    // length goes in as the buffer's capacity and comes back as the bytes copied: 10 of the
    // 64-byte report.
    length = 10;
    core->input (1, buffer, &length);
    EXPECT_EQ (length, 10);
}

TEST_F (HidapiLogic, RemovalAndArrivalAreFoundWithoutAnyCall)
{
    fake.attach ("a", kmxVendorId, kmxQ7UpdateProductId, 0x0105);
    // With passes every 5 ms, the detach and the re-attach are found with no call; the returning
    // device gets number 2 and its new release, 0x0106, reads as 106.
    startCore (std::chrono::milliseconds (5));

    fake.detach ("a");
    ASSERT_TRUE (sink.waitFor (1));
    fake.attach ("a", kmxVendorId, kmxQ7UpdateProductId, 0x0106);
    ASSERT_TRUE (sink.waitFor (2));

    const auto posted = sink.all();
    EXPECT_EQ (posted[0].message, testRemoval);
    EXPECT_EQ (posted[0].deviceNumber, 1);
    EXPECT_EQ (posted[1].message, testArrival);
    EXPECT_EQ (posted[1].deviceNumber, 2);

    int version[2] = { 0, 0 };
    core->firmwareVersion (14, version);
    EXPECT_EQ (version[0], 106);
}

TEST_F (HidapiLogic, FailedReadsDropTheDeviceAndItComesBackAsNew)
{
    fake.attach ("a", kmxVendorId, kmxQ7UpdateProductId, 0x0105);
    startCore (std::chrono::milliseconds (5));

    // The path is still present, but its reads now fail: Core drops the device, and a later pass
    // opens it again (open clears broken) as number 2.
    fake.with ("a", [] (auto& n) { n.broken = true; });   // still listed by hidapi
    ASSERT_TRUE (sink.waitFor (2));

    const auto posted = sink.all();
    EXPECT_EQ (posted[0].message, testRemoval);
    EXPECT_EQ (posted[1].message, testArrival);
    EXPECT_EQ (posted[1].deviceNumber, 2);
}

TEST_F (HidapiLogic, WritesFromOneThreadWhileInputIsTakenOnAnother)
{
    fake.attach ("a", kmxVendorId, kmxQ7UpdateProductId, 0x0105);
    // Echo sends each write back as input, without the report ID Core adds, so the input starts
    // with the caller's first byte.
    fake.with ("a", [] (auto& n) { n.echo = true; });
    startCore();

    constexpr int reports = 300;
    std::thread writer ([&] {
        std::uint8_t r[64] {};
        for (int i = 0; i < reports; ++i)
        {
            // The sequence number goes low byte first into the first two bytes, so 300 reports
            // fit.
            r[0] = (std::uint8_t) i;
            r[1] = (std::uint8_t) (i >> 8);
            EXPECT_EQ (core->write (1, r, 64), 1);
        }
    });

    std::vector<int> seen;
    // Each take waits for one more posted message, so the loop ends on the sink's timeout instead
    // of spinning if reports go missing.
    while ((int) seen.size() < reports && sink.waitFor (seen.size() + 1))
    {
        unsigned char buffer[256];
        int length = 256;
        core->input (1, buffer, &length);
        if (length > 0)
            seen.push_back (buffer[0] | (buffer[1] << 8));
    }

    writer.join();
    ASSERT_EQ ((int) seen.size(), reports);
    for (int i = 0; i < reports; ++i)
        ASSERT_EQ (seen[(size_t) i], i);
}

TEST_F (HidapiLogic, StopClosesEveryDeviceAndPostsNothingMore)
{
    fake.attach ("a", kmxVendorId, kmxQ7UpdateProductId, 0x0105);
    fake.attach ("b", kmxVendorId, kmxQ7UpdateProductId, 0x0105);
    startCore (std::chrono::milliseconds (5));
    EXPECT_EQ (fake.totalOpenHandles(), 2);

    // Every handle is closed by stop; the input pushed and the detach afterwards must post
    // nothing.
    core->stop();
    core->setCallback (nullptr, 0, 0, 0);
    EXPECT_EQ (fake.totalOpenHandles(), 0);

    fake.with ("a", [] (auto& n) { n.input.push_back ({ 1 }); });
    fake.detach ("b");
    EXPECT_EQ (sink.count(), 0u);
}

//==============================================================================
// Recording a session.
namespace
{
// The whole file as text; empty if it cannot be opened.
std::string readText (const std::filesystem::path& file)
{
    std::ifstream in (file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

DeviceInfo kmxQ7 (const std::string& path)
{
    DeviceInfo info;
    info.path = path;
    info.vendorId = kmxVendorId;
    info.productId = kmxQ7UpdateProductId;
    info.releaseNumber = 0x0107;
    info.interfaceNumber = 0;
    info.usagePage = 0xFF00;
    info.manufacturer = "KMX";
    info.product = "KMX-Q7";
    // A serial is set so the test can check it never reaches the transcript.
    info.serial = "Q7-SERIAL-0001";
    return info;
}
}

TEST_F (HidapiLogic, RecordsTheDeviceAndEveryReportBothWaysInOrderWithTimes)
{
    const auto file = std::filesystem::temp_directory_path() / ("hidgate-recording-" + std::to_string (std::random_device {}()) + ".txt");
    fake.attach (kmxQ7 ("/dev/hidraw3"));
    fake.with ("/dev/hidraw3", [] (auto& n) { n.echo = true; });

    core = std::make_unique<Core> (fake, manualOnly);
    // The file is named before initialize; Core writes to it during the session, and
    // hidgate_transcript::parse reads it back.
    core->setTranscriptFile (file.u8string());
    core->initialize();
    core->start();

    std::uint8_t r[64] {};
    for (std::uint8_t i = 1; i <= 3; ++i)
    {
        r[0] = i;
        r[63] = (std::uint8_t) (0xA0 + i);
        ASSERT_EQ (core->write (1, r, 64), 1);
        ASSERT_EQ (takeInput (1).size(), 64u);
    }

    // Pushed from the device side with no write before it: 0xEE appears as 238 in the list below.
    fake.with ("/dev/hidraw3", [] (auto& n) { n.input.push_back ({ 0xEE, 0x01 }); });   // unasked, short
    ASSERT_EQ (takeInput (1).size(), 2u);
    // The refresh after the detach makes Core record the removal before stop.
    fake.detach ("/dev/hidraw3");
    core->refresh();
    core->stop();
    core->finalize();

    std::vector<hidgate_transcript::Line> lines;
    std::string error;
    const auto text = readText (file);
    ASSERT_TRUE (hidgate_transcript::parse (text, lines, &error)) << error << "\n"
                                                                  << text;

    // The device line carries the type, version, ids in hex, interface and usage page;
    // manufacturer and product are quoted, and the serial is never written.
    EXPECT_NE (text.find ("device 1 type 14 version 107 vendor 0x3F5A product 0x0E07 release 0x0107 interface 0 usage_page 0xFF00 @"),
               std::string::npos)
        << text;
    EXPECT_NE (text.find ("\"KMX\" \"KMX-Q7\""), std::string::npos) << text;
    EXPECT_EQ (text.find ("Q7-SERIAL"), std::string::npos) << text;

    // Each report before its echo (a report from the device follows the one
    // that caused it), the unasked one, then the removal.
    std::vector<std::string> seen;
    double last = 0.0;

    for (const auto& line : lines)
    {
        // The lines' order, not a duration: the writer stamps each line from
        // a steady clock under its lock, so the stamps never go backwards, and
        // a replay measures a removal's delay from them.
        EXPECT_GE (line.timeMs, last);
        last = line.timeMs;

        if (line.kind == hidgate_transcript::Line::Report)
        {
            // ">" is to the device and "<" from it, followed by the first byte and the size.
            seen.push_back (std::string (line.toDevice ? ">" : "<") + std::to_string (line.bytes[0]) + "/" + std::to_string (line.bytes.size()));
            // Each full report carries 0xA0 plus its first byte in its last byte, so an echo must
            // match the write it answers.
            if (line.bytes.size() == 64)
                EXPECT_EQ (line.bytes[63], 0xA0 + line.bytes[0]);
        }
        else
        {
            seen.push_back (line.kind == hidgate_transcript::Line::Device ? "device" : "gone");
        }
    }

    EXPECT_EQ (seen, (std::vector<std::string> { "device", ">1/64", "<1/64", ">2/64", "<2/64", ">3/64", "<3/64", "<238/2", "gone" }));

    // A run that never opens a device leaves the last recording alone.
    core = std::make_unique<Core> (fake, manualOnly);
    core->setTranscriptFile (file.u8string());
    core->initialize();
    core->start();
    core->stop();
    core->finalize();
    EXPECT_EQ (readText (file), text);

    std::filesystem::remove (file);
}

TEST_F (HidapiLogic, ARecordingThatCannotBeWrittenIsSaidOnceAndTheReportsStillFlow)
{
    fake.attach (kmxQ7 ("/dev/hidraw3"));
    fake.with ("/dev/hidraw3", [] (auto& n) { n.echo = true; });

    // Two ways to fail: a folder that does not exist cannot be opened, and /dev/full opens but
    // every write to it fails.
    const struct
    {
        std::filesystem::path file;
        std::string said;
        bool aFullDisk;
    } cases[] {
        { std::filesystem::temp_directory_path() / "no such folder" / "t.txt", "hidgate: cannot open the transcript ", false },
        { "/dev/full", "hidgate: cannot write the transcript /dev/full", true },
    };

    for (const auto& c : cases)
    {
        // /dev/full is not present on every system.
        if (c.aFullDisk && ! std::filesystem::exists (c.file))
            continue;   // not to be had on this system

        SCOPED_TRACE (c.file.u8string());
        testing::internal::CaptureStderr();
        core = std::make_unique<Core> (fake, manualOnly);
        core->setTranscriptFile (c.file.u8string());
        core->initialize();
        core->start();

        // Echoes must still arrive through a Core whose transcript fails.
        std::uint8_t r[64] { 0xF0 };
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (core->write (1, r, 64), 1);
            EXPECT_EQ (takeInput (1).size(), 64u);
        }

        core->stop();
        core->finalize();
        core.reset();

        const auto said = testing::internal::GetCapturedStderr();
        const auto first = said.find (c.said);
        EXPECT_NE (first, std::string::npos) << said;
        // A second "hidgate:" after the first would mean the failure was reported more than once.
        EXPECT_EQ (said.find ("hidgate:", first + 1), std::string::npos) << said;
    }
}
