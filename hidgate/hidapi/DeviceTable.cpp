/*
 * Reads, writes and applies the device table. parseDeviceTable cuts comments, splits each line
 * into words, handles record_transcript itself and gives every other line to readDevice, which
 * fills a KnownDevice or returns the reason it cannot; a bad line is reported and skipped, never
 * fatal. loadDeviceTable parses the first candidate that is a readable regular file, else returns
 * the built-in table. formatDeviceTable and udevRule turn a table back into text, and
 * selectDevices runs each enumerated interface through find and matches, keeping one per USB
 * device.
 */
#include "DeviceTable.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string_view>
#include <tuple>

namespace hidgate_hidapi
{
namespace
{
    // A number in decimal or with 0x in hex, within [0, max]; -1 if not one.
    long long readNumber (const std::string& word, long long max)
    {
        // Every failure returns -1. No accepted text is negative, because a sign is not a digit.
        if (word.empty())
            return -1;

        int base = 10;
        std::size_t start = 0;

        // The size test needs at least one digit after the prefix: a bare "0x" is read in decimal
        // and fails at 'x'.
        if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X'))
        {
            base = 16;
            start = 2;
        }

        long long value = 0;

        for (std::size_t i = start; i < word.size(); ++i)
        {
            const char c = word[i];
            int digit;

            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (base == 16 && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (base == 16 && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return -1;

            // Checking against max after each digit keeps value bounded, so it cannot overflow:
            // "0x10000" with max 0xFFFF reaches 65536 on its fifth digit and is refused.
            value = value * base + digit;

            if (value > max)
                return -1;
        }

        return value;
    }

    std::string hex4 (unsigned value)
    {
        static const char digits[] = "0123456789abcdef";
        std::string s (4, '0');
        // Only the low 16 bits are written, in lowercase and zero-padded: 0x105 becomes "0105".
        for (int i = 3; i >= 0; --i, value >>= 4)
            s[(std::size_t) i] = digits[value & 0xF];
        return s;
    }

    // Reads one device line; the reason it cannot be read otherwise.
    std::string readDevice (const std::vector<std::string>& words, KnownDevice& d)
    {
        // The first three words are positional. Selectors follow in any order, and a repeated
        // selector overwrites the earlier one.
        if (words.size() < 3)
            return "expected: vendor product type [interface=N] [usage_page=N] [version=bcd|none]";

        const auto vendor = readNumber (words[0], 0xFFFF);
        const auto product = readNumber (words[1], 0xFFFF);
        const auto type = readNumber (words[2], INT_MAX);

        if (vendor < 0) return "vendor id '" + words[0] + "' is not a number from 0 to 0xFFFF";
        if (product < 0) return "product id '" + words[1] + "' is not a number from 0 to 0xFFFF";
        if (type < 0) return "type code '" + words[2] + "' is not a non-negative number";

        d.vendorId = (std::uint16_t) vendor;
        d.productId = (std::uint16_t) product;
        d.type = (int) type;

        for (std::size_t i = 3; i < words.size(); ++i)
        {
            const auto& w = words[i];
            const auto eq = w.find ('=');
            const auto key = w.substr (0, eq);
            // A word without '=' keeps the whole word as its key and an empty value, which every
            // selector below refuses.
            const auto value = eq == std::string::npos ? std::string() : w.substr (eq + 1);

            if (key == "interface")
            {
                const auto n = readNumber (value, 255);
                if (n < 0) return "interface '" + value + "' is not a number from 0 to 255";
                d.interfaceNumber = (int) n;
            }
            else if (key == "usage_page")
            {
                const auto n = readNumber (value, 0xFFFF);
                if (n < 0) return "usage_page '" + value + "' is not a number from 0 to 0xFFFF";
                d.usagePage = (int) n;
            }
            else if (key == "version")
            {
                if (value == "bcd")
                    d.version = VersionSource::bcdRelease;
                else if (value == "none")
                    d.version = VersionSource::none;
                else
                    return "version '" + value + "' is neither bcd nor none";
            }
            else
            {
                return "unknown selector '" + w + "' (interface=, usage_page=, version=)";
            }
        }

        return {};
    }
}

bool KnownDevice::matches (const DeviceInfo& info) const
{
    // -1 in a field acts as a wildcard, so an entry without selectors matches every interface of
    // its vendor/product pair.
    return info.vendorId == vendorId && info.productId == productId
        && (interfaceNumber < 0 || info.interfaceNumber == interfaceNumber)
        && (usagePage < 0 || info.usagePage == usagePage);
}

int KnownDevice::versionOf (const DeviceInfo& info) const
{
    // With VersionSource::none the version is 0.
    return version == VersionSource::bcdRelease ? versionFromRelease (info.releaseNumber) : 0;
}

const KnownDevice* DeviceTable::find (const DeviceInfo& info) const
{
    // The first match in table order wins, so an entry with selectors has to come before a broader
    // entry for the same pair.
    for (const auto& d : devices)
        if (d.matches (info))
            return &d;

    return nullptr;
}

DeviceTable builtInDeviceTable()
{
    DeviceTable table;
    KnownDevice q7;
    q7.vendorId = kmxVendorId;
    q7.productId = kmxQ7UpdateProductId;
    q7.type = kmxQ7UpdateType;
    table.devices.push_back (q7);
    return table;
}

int versionFromRelease (std::uint16_t release)
{
    // Each nibble is taken as one decimal digit: 0x1234 gives major 12 and minor 34, returned as
    // 1234.
    const int major = ((release >> 12) & 0xF) * 10 + ((release >> 8) & 0xF);
    const int minor = ((release >> 4) & 0xF) * 10 + (release & 0xF);
    return major * 100 + minor;
}

DeviceTable parseDeviceTable (const std::string& text, const std::filesystem::path& file, std::ostream& errors)
{
    DeviceTable table;
    table.source = file;

    std::istringstream lines (text);
    std::string line;
    int lineNumber = 0;

    while (std::getline (lines, line))
    {
        ++lineNumber;

        // A '#' anywhere ends the line, even inside a record_transcript file name.
        if (const auto hash = line.find ('#'); hash != std::string::npos)
            line.erase (hash);

        std::istringstream in (line);
        std::vector<std::string> words;
        for (std::string w; in >> w;)
            words.push_back (w);

        if (words.empty())
            continue;

        const auto report = [&] (const std::string& why) {
            errors << file.u8string() << ":" << lineNumber << ": " << why << "; line left out\n";
        };

        constexpr std::string_view transcriptKey = "record_transcript";

        // The keyword counts only as the first word. Because it is the first word, find locates it
        // at that position.
        if (words[0] == transcriptKey)
        {
            // The rest of the line is the file name, spaces and all.
            auto name = line.substr (line.find (transcriptKey) + transcriptKey.size());
            // Spaces and tabs are trimmed at both ends. The trailing '\r' of a CRLF file is
            // trimmed too, because getline leaves it in place.
            name.erase (0, name.find_first_not_of (" \t"));
            name.erase (name.find_last_not_of (" \t\r") + 1);

            if (name.empty())
                report ("record_transcript needs a file name");
            else if (! table.transcriptFile.empty())
                report ("record_transcript is given already");
            else
                table.transcriptFile = file.parent_path() / std::filesystem::u8path (name);

            continue;
        }

        // Each line starts from a fresh default, so an omitted selector means any interface, any
        // usage page and the bcd version.
        KnownDevice d;
        const auto why = readDevice (words, d);

        // A partly filled entry that failed is dropped whole.
        if (why.empty())
            table.devices.push_back (d);
        else
            report (why);
    }

    return table;
}

DeviceTable loadDeviceTable (const std::vector<std::filesystem::path>& candidates, std::ostream& errors)
{
    for (const auto& file : candidates)
    {
        std::error_code ec;

        // The error_code overload never throws: files that are missing or unreadable for their
        // status are skipped silently.
        if (! std::filesystem::is_regular_file (file, ec))
            continue;

        std::ifstream in (file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();

        // The stream has failbit set when the file could not be opened, so that case is reported
        // here.
        if (! in)
        {
            errors << file.u8string() << ": cannot be read; looking further\n";
            continue;
        }

        // The first usable file wins even if every line in it is refused. The table is then empty
        // and does not fall back to the built-in one.
        return parseDeviceTable (text.str(), file, errors);
    }

    return builtInDeviceTable();
}

std::string formatDeviceTable (const DeviceTable& table)
{
    std::string out = "# vendor product type [interface=N] [usage_page=N] [version=bcd|none]\n";

    for (const auto& d : table.devices)
    {
        out += "0x" + hex4 (d.vendorId) + " 0x" + hex4 (d.productId) + " " + std::to_string (d.type);

        // Wildcards are not written, so the text parses back to the same entries.
        if (d.interfaceNumber >= 0)
            out += " interface=" + std::to_string (d.interfaceNumber);
        if (d.usagePage >= 0)
            out += " usage_page=0x" + hex4 ((unsigned) d.usagePage);

        out += d.version == VersionSource::bcdRelease ? " version=bcd\n" : " version=none\n";
    }

    // The path is written as resolved when the table was parsed, joined with the source folder,
    // and not as it appeared in the file.
    if (! table.transcriptFile.empty())
        out += "record_transcript " + table.transcriptFile.u8string() + "\n";

    return out;
}

std::string udevRule (const DeviceTable& table)
{
    // Every hidraw node of a listed USB device: udev matches ATTRS on one
    // parent at a time, so the USB interface cannot be named beside the
    // vendor and product, and the program opens only the selected one anyway.
    std::string out =
        "# Gives the user at the seat access to the hidraw nodes of the devices the\n"
        "# update program knows, so it runs without root. Must sort before\n"
        "# 73-seat-late.rules, which applies the uaccess tag.\n";

    std::vector<std::pair<std::uint16_t, std::uint16_t>> done;

    for (const auto& d : table.devices)
    {
        const std::pair<std::uint16_t, std::uint16_t> id { d.vendorId, d.productId };

        // Several entries can share one pair and differ only in interface or usage page. Each pair
        // gets one rule, in the order it is first seen.
        if (std::find (done.begin(), done.end(), id) != done.end())
            continue;

        done.push_back (id);
        out += "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"" + hex4 (d.vendorId)
             + "\", ATTRS{idProduct}==\"" + hex4 (d.productId) + "\", TAG+=\"uaccess\"\n";
    }

    return out;
}

std::vector<Selected> selectDevices (const DeviceTable& table, const std::vector<DeviceInfo>& listed)
{
    using Key = std::tuple<std::uint16_t, std::uint16_t, std::string>;
    std::map<Key, Selected> best;
    std::vector<Selected> loose;   // nothing tells which USB device they sit on

    const auto before = [&] (std::size_t a, std::size_t b) {
        const auto& x = listed[a];
        const auto& y = listed[b];
        return std::tie (x.interfaceNumber, x.usagePage, x.path) < std::tie (y.interfaceNumber, y.usagePage, y.path);
    };

    for (std::size_t i = 0; i < listed.size(); ++i)
    {
        const auto* known = table.find (listed[i]);

        if (known == nullptr)
            continue;

        const auto& info = listed[i];
        // The USB device path is preferred; the serial number is the fallback where the system
        // gives no path.
        const auto& where = ! info.usbDevice.empty() ? info.usbDevice : info.serial;

        if (where.empty())
        {
            // An interface with neither is kept on its own, so interfaces of one device without a
            // serial are not merged.
            loose.push_back ({ i, known });
            continue;
        }

        // The prefix keeps a USB path from colliding with a serial number that happens to spell
        // the same text.
        const Key key { info.vendorId, info.productId, (info.usbDevice.empty() ? "serial:" : "usb:") + where };
        const auto it = best.find (key);

        if (it == best.end())
            best.emplace (key, Selected { i, known });
        else if (before (i, it->second.index))
            it->second = { i, known };
    }

    for (const auto& [key, s] : best)
        loose.push_back (s);

    // The map iterates in key order, so the results are sorted back into enumeration order.
    std::sort (loose.begin(), loose.end(), [] (const Selected& a, const Selected& b) { return a.index < b.index; });
    return loose;
}
}
