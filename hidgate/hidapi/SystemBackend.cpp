// The Backend over the system's hidapi (hidraw on Linux).

#include "Backend.h"

#include <hidapi.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace hidgate_hidapi
{
namespace
{
    // hidapi's wide strings: UTF-16 on Windows, UTF-32 elsewhere.
    std::string utf8 (const wchar_t* text)
    {
        std::string out;

        // A null string, as hidapi gives for absent strings, becomes empty.
        if (text == nullptr)
            return out;

        for (const wchar_t* p = text; *p != 0; ++p)
        {
            char32_t c = (char32_t) *p;

            // A high surrogate followed by a low one is combined. D83D DE00 gives 0x10000 + (0x3D
            // << 10) + 0x200 = 0x1F600. An unpaired surrogate is encoded on its own.
            if (sizeof (wchar_t) == 2 && c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000)
                c = 0x10000 + ((c - 0xD800) << 10) + ((char32_t) *++p - 0xDC00);

            // The 1-, 2-, 3- and 4-byte UTF-8 forms, chosen by code point range.
            if (c < 0x80)
                out += (char) c;
            else if (c < 0x800)
                out += { (char) (0xC0 | (c >> 6)), (char) (0x80 | (c & 0x3F)) };
            else if (c < 0x10000)
                out += { (char) (0xE0 | (c >> 12)), (char) (0x80 | ((c >> 6) & 0x3F)), (char) (0x80 | (c & 0x3F)) };
            else
                out += { (char) (0xF0 | (c >> 18)), (char) (0x80 | ((c >> 12) & 0x3F)),
                         (char) (0x80 | ((c >> 6) & 0x3F)), (char) (0x80 | (c & 0x3F)) };
        }

        return out;
    }

    // The USB device a hidraw node belongs to: its sysfs device is
    // .../<usb device>/<usb interface>/<hid device>, so two levels up.
    std::string usbDeviceOf (const std::string& path)
    {
#ifdef _WIN32
        (void) path;   // Windows paths name the interface only; the serial groups there
        return {};
#else
        const auto slash = path.rfind ('/');
        const auto node = slash == std::string::npos ? path : path.substr (slash + 1);
        char resolved[PATH_MAX];

        // Only hidraw nodes are resolved; realpath follows the class symlink to the real sysfs
        // device directory.
        if (node.rfind ("hidraw", 0) != 0 || realpath (("/sys/class/hidraw/" + node + "/device").c_str(), resolved) == nullptr)
            return {};

        std::string device (resolved);

        for (int up = 0; up < 2; ++up)
        {
            const auto cut = device.rfind ('/');

            // Any failure gives an empty result, which makes selectDevices group by serial number
            // instead.
            if (cut == std::string::npos || cut == 0)
                return {};

            device.erase (cut);
        }

        return device;
#endif
    }

    class SystemBackend final : public Backend
    {
    public:
        int init() override { return hid_init(); }
        void exit() override { hid_exit(); }

        std::vector<DeviceInfo> enumerate() override
        {
            std::vector<DeviceInfo> list;
            // Vendor and product 0 ask hidapi for every HID device. The list is copied here and
            // then freed.
            hid_device_info* all = hid_enumerate (0, 0);

            for (auto* i = all; i != nullptr; i = i->next)
            {
                DeviceInfo info;
                // A null path is stored as empty.
                info.path = i->path != nullptr ? i->path : "";
                info.vendorId = i->vendor_id;
                info.productId = i->product_id;
                info.releaseNumber = i->release_number;
                info.interfaceNumber = i->interface_number;
                info.usagePage = i->usage_page;
                info.usage = i->usage;
                info.manufacturer = utf8 (i->manufacturer_string);
                info.product = utf8 (i->product_string);
                info.serial = utf8 (i->serial_number);
                info.usbDevice = usbDeviceOf (info.path);
                list.push_back (std::move (info));
            }

            hid_free_enumeration (all);
            return list;
        }

        // hid_open_path returns null on failure.
        Handle open (const std::string& path) override { return hid_open_path (path.c_str()); }
        void close (Handle h) override { hid_close (static_cast<hid_device*> (h)); }

        int write (Handle h, const std::uint8_t* data, std::size_t length) override
        {
            return hid_write (static_cast<hid_device*> (h), data, length);
        }

        int read (Handle h, std::uint8_t* data, std::size_t length, int timeoutMs) override
        {
            // hid_read_timeout returns the number of bytes read, 0 when the timeout passes with no
            // report, and -1 on error.
            return hid_read_timeout (static_cast<hid_device*> (h), data, length, timeoutMs);
        }

        // Opens the node the way hidapi does and keeps the system's reason.
        OpenFailure whyNotOpened (const std::string& path) override
        {
#ifdef _WIN32
            // With a length of -1, the count includes the terminator, so the buffer holds the
            // whole path.
            const int n = MultiByteToWideChar (CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
            std::wstring wide ((size_t) (n > 0 ? n : 1), L'\0');
            MultiByteToWideChar (CP_UTF8, 0, path.c_str(), -1, wide.data(), n);

            // The handle only probes whether the path can be opened. It is closed at once, and
            // only the error code is kept.
            const HANDLE h = CreateFileW (wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);

            if (h != INVALID_HANDLE_VALUE)
            {
                CloseHandle (h);
                return OpenFailure::none;
            }

            switch (GetLastError())
            {
                case ERROR_ACCESS_DENIED: return OpenFailure::permission;
                case ERROR_SHARING_VIOLATION: return OpenFailure::busy;
                case ERROR_FILE_NOT_FOUND:
                case ERROR_PATH_NOT_FOUND:
                case ERROR_DEVICE_NOT_CONNECTED: return OpenFailure::gone;
                default: return OpenFailure::unknown;
            }
#else
            // The same probe on Linux: success closes the descriptor again, and failure is
            // classified by errno.
            const int fd = ::open (path.c_str(), O_RDWR | O_CLOEXEC);

            if (fd >= 0)
            {
                ::close (fd);
                return OpenFailure::none;
            }

            switch (errno)
            {
                case EACCES:
                case EPERM: return OpenFailure::permission;
                case EBUSY: return OpenFailure::busy;
                case ENOENT:
                case ENODEV:
                case ENXIO: return OpenFailure::gone;
                default: return OpenFailure::unknown;
            }
#endif
        }
    };
}

Backend& systemBackend()
{
    // A function-local static: one instance, built on first use, and its initialisation is
    // thread-safe under C++11.
    static SystemBackend backend;
    return backend;
}
}
