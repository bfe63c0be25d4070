/*
 * Emulates hidraw devices inside a umockdev testbed and answers what a program sends them. Control
 * lines reach command(), which plugs a device, unplugs it, or queues input. A plugged device gets
 * sysfs entries, a /dev/hidrawN symlink to a raw pty, and a node handler. onIoctl, onWrite and
 * onRead serve the node on umockdev's worker thread. onWrite passes each report to the emulated
 * peer, and in replay mode to a recorded session, then schedules answers as timed jobs. A separate
 * answer thread turns those jobs into input or removals, with all device and job state shared
 * under bedLock.
 */
#include "Bed.h"
#include "NodeHandler.h"
#include "SysfsLayout.h"

#include <umockdev.h>

#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace hidbed
{
namespace
{
    // Given as the bus type in HIDIOCGRAWINFO; it matches the kernel's BUS_USB.
    constexpr int busUsb = 3;
    // A whole written report is this many bytes after the report-number byte, so a well-formed
    // write is 65 bytes.
    constexpr std::size_t reportSize = 64;

    // Takes decimal, or hex after a 0x prefix, and the whole word must be used: "12ab" stops after
    // 2 characters and fails. An empty or out-of-range word makes stoi throw, which gives false.
    // Negative values pass, so callers check ranges themselves.
    bool parseNumber (const std::string& word, int& value)
    {
        try
        {
            std::size_t used = 0;
            const bool isHex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
            value = std::stoi (word, &used, isHex ? 16 : 10);
            return used == word.size();
        }
        catch (...)
        {
            return false;
        }
    }

    std::vector<std::string> words (const std::string& line)
    {
        std::istringstream in (line);
        std::vector<std::string> w;
        for (std::string s; in >> s;)
            w.push_back (s);
        return w;
    }

    // Reads two hex digits per byte, so "0a1F" gives {0x0a, 0x1f}. An odd length fails, and empty
    // text succeeds with no bytes, which callers must reject.
    bool parseHex (const std::string& text, Bytes& bytes)
    {
        if (text.size() % 2 != 0)
            return false;

        for (std::size_t i = 0; i < text.size(); i += 2)
        {
            int v = 0;
            if (! parseNumber ("0x" + text.substr (i, 2), v))
                return false;
            bytes.push_back ((std::uint8_t) v);
        }

        return true;
    }

    // Replaces the whole file on each call.
    void writeFile (const fs::path& path, const std::string& text)
    {
        std::ofstream out (path, std::ios::out | std::ios::trunc | std::ios::binary);
        out << text;
    }
}

// The first word becomes the name, which later names the device's record folder; that is why '/'
// is refused. Every other word must be key=value with a value in range. Vendor, product, release
// and usage page are 16-bit, and interface is 8-bit. A bare word, an unknown key or a bad value
// fails the whole line.
bool DeviceIdentity::parse (const std::vector<std::string>& w, std::string& error)
{
    if (w.empty() || w[0].find ('=') != std::string::npos || w[0].find ('/') != std::string::npos)
    {
        error = "a device needs a name (no '=' or '/')";
        return false;
    }

    name = w[0];
    // Set before the options are read, so a serial= word can override it.
    serial = "Q7-" + name;

    for (std::size_t i = 1; i < w.size(); ++i)
    {
        const auto eq = w[i].find ('=');
        const auto key = w[i].substr (0, eq);
        const auto value = eq == std::string::npos ? std::string() : w[i].substr (eq + 1);
        int n = 0;
        const bool number = parseNumber (value, n);

        if (key == "vendor" && number && n >= 0 && n <= 0xFFFF)
            vendor = n;
        else if (key == "product" && number && n >= 0 && n <= 0xFFFF)
            product = n;
        else if (key == "release" && number && n >= 0 && n <= 0xFFFF)
            release = n;
        else if (key == "interface" && number && n >= 0 && n <= 0xFF)
            interfaceNumber = n;
        else if (key == "usage_page" && number && n >= 0 && n <= 0xFFFF)
            usagePage = n;
        else if (key == "manufacturer" && ! value.empty())
            manufacturer = value;
        else if (key == "product_name" && ! value.empty())
            productName = value;
        else if (key == "serial" && ! value.empty())
            serial = value;
        else if (key == "scenario" && ! value.empty())
            scenarioFile = value;
        else
        {
            error = "not understood: " + w[i];
            return false;
        }
    }

    return true;
}

//==============================================================================
Bed::Bed (std::string stateFolder) : state (std::move (stateFolder))
{
    // If this fails, testbed stays null and plug refuses every device. The answer thread starts
    // last, once the fields it reads are set.
    testbed = umockdev_testbed_new();

    if (testbed != nullptr)
    {
        gchar* r = umockdev_testbed_get_root_dir (testbed);
        root = r;
        g_free (r);
        fs::create_directories (root + "/dev");
    }

    answerThread = std::thread ([this] { threadLoop(); });
}

Bed::~Bed()
{
    // Unplugs every device while the answer thread still runs. quit is then set under the lock, so
    // the loop cannot miss the wake-up between its check and its wait.
    shutDown();

    {
        std::lock_guard<std::mutex> l (bedLock);
        quit = true;
    }

    wake.notify_all();
    answerThread.join();

    if (testbed != nullptr)
    {
        // The testbed removes its folder when it goes; make sure of it.
        g_object_unref (testbed);
        std::error_code ec;
        fs::remove_all (root, ec);
    }
}

void Bed::shutDown()
{
    // The names are copied under the lock first. unplug takes bedLock itself and erases from
    // plugged, so it cannot run inside this loop.
    std::vector<std::string> names;

    {
        std::lock_guard<std::mutex> l (bedLock);
        for (auto& p : plugged)
            names.push_back (p.first);
    }

    std::string ignored;
    for (auto& n : names)
        unplug (n, ignored);

    // devices keeps every device ever plugged, so devices unplugged earlier have their records
    // written too.
    std::lock_guard<std::mutex> l (bedLock);
    for (auto& d : devices)
        writeRecordsLocked (*d);
}

// Callers hold bedLock. Gives null for a name that is not plugged now.
Device* Bed::current (const std::string& name)
{
    const auto it = plugged.find (name);
    return it == plugged.end() ? nullptr : it->second;
}

bool Bed::command (const std::string& line, std::string& error)
{
    const auto w = words (line);

    // Blank lines and lines whose first word starts with '#' are accepted and do nothing.
    if (w.empty() || w[0][0] == '#')
        return true;

    const std::vector<std::string> args (w.begin() + 1, w.end());

    if (w[0] == "plug")
    {
        DeviceIdentity identity;
        return identity.parse (args, error) && plug (identity, error);
    }

    // "unplug all" always succeeds, even with nothing plugged.
    if (w[0] == "unplug" && args.size() == 1)
    {
        if (args[0] != "all")
            return unplug (args[0], error);

        shutDown();
        return true;
    }

    if (w[0] == "sync" && args.empty())
    {
        std::lock_guard<std::mutex> l (bedLock);
        for (auto& d : devices)
            writeRecordsLocked (*d);
        return true;
    }

    // Taken only here, because plug, unplug and sync lock the non-recursive bedLock themselves.
    std::lock_guard<std::mutex> l (bedLock);
    Device* d = args.empty() ? nullptr : current (args[0]);
    int count = 1, n = 0;

    // "input q7 0102 3" queues the two-byte report {0x01, 0x02} three times. These reports skip
    // reply_length, which applies only on the answer thread.
    if (w[0] == "input" && (args.size() == 2 || args.size() == 3))
    {
        Bytes report;

        if (d == nullptr)
        {
            error = "no device " + args[0] + " is plugged";
            return false;
        }
        if (! parseHex (args[1], report) || report.empty())
        {
            error = "bad report " + args[1];
            return false;
        }
        if (args.size() == 3 && (! parseNumber (args[2], count) || count < 1))
        {
            error = "bad count " + args[2];
            return false;
        }

        for (int i = 0; i < count; ++i)
            queueInputLocked (*d, report);
        return true;
    }

    // "reply_length q7 10 2" pads with zeros or cuts the next two answers from the answer thread
    // to 10 bytes.
    if (w[0] == "reply_length" && (args.size() == 2 || args.size() == 3))
    {
        if (d == nullptr)
        {
            error = "no device " + args[0] + " is plugged";
            return false;
        }
        if (! parseNumber (args[1], n) || n < 1 || n > 4096)
        {
            error = "bad length " + args[1];
            return false;
        }
        if (args.size() == 3 && (! parseNumber (args[2], count) || count < 1))
        {
            error = "bad count " + args[2];
            return false;
        }

        d->replyLength = n;
        d->replyLengthCount = count;
        return true;
    }

    if (w[0] == "hold" && args.size() == 2 && (args[1] == "on" || args[1] == "off"))
    {
        if (d == nullptr)
        {
            error = "no device " + args[0] + " is plugged";
            return false;
        }

        // An exclusive terminal refuses every further open with EBUSY: the
        // node as another program holding the device shows it.
        d->held = args[1] == "on";
        // held is set before the ioctl, so it keeps the new value even when the ioctl fails.
        if (::ioctl (d->slave, d->held ? TIOCEXCL : TIOCNXCL) != 0)
        {
            error = std::string ("hold: ") + std::strerror (errno);
            return false;
        }
        return true;
    }

    error = "not understood: " + line;
    return false;
}

//==============================================================================
bool Bed::plug (const DeviceIdentity& identity, std::string& error)
{
    if (testbed == nullptr)
    {
        error = "no testbed";
        return false;
    }

    Device* d = nullptr;
    hidgate_emulator::Scenario scenario;
    std::string scenarioFolder;

    // The scenario is read and parsed before the lock is taken. Relative paths in it are later
    // resolved against the absolute folder of the scenario file.
    if (! identity.scenarioFile.empty())
    {
        std::ifstream in (identity.scenarioFile, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        scenarioFolder = fs::absolute (fs::path (identity.scenarioFile)).parent_path().string();

        // A file that cannot be opened leaves in failed, and the error then reads "cannot be read"
        // unless parseScenario set its own message.
        if (! in || ! hidgate_emulator::parseScenario (text.str(), scenarioFolder, scenario, &error))
        {
            error = identity.scenarioFile + ": " + (error.empty() ? "cannot be read" : error);
            return false;
        }
    }

    {
        std::lock_guard<std::mutex> l (bedLock);

        if (current (identity.name) != nullptr)
        {
            error = identity.name + " is plugged already";
            return false;
        }

        // The Device stays owned by devices after unplug, and nothing here removes entries. Jobs
        // and handlers hold raw pointers to it.
        devices.push_back (std::make_unique<Device>());
        d = devices.back().get();
        d->identity = identity;

        // The lowest free node number, as the kernel hands them out.
        for (bool taken = true; taken;)
        {
            taken = false;
            for (auto& p : plugged)
                taken = taken || p.second->node == d->node;
            if (taken)
                ++d->node;
        }

        // Unlike node numbers, ports and hid indexes grow with each plug and are not reused, so a
        // replugged device gets new sysfs paths.
        d->port = nextPort++;
        d->hidIndex = nextHid++;
        // The paths nest a USB device, its interface, the HID device and the hidraw child.
        // unplugDevice removes them in the reverse order.
        d->usbPath = "/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string (d->port);
        d->interfacePath = d->usbPath + "/1-" + std::to_string (d->port) + ":1." + std::to_string (identity.interfaceNumber);
        d->hidPath = d->interfacePath + "/0003:" + hex (identity.vendor, 4, true) + ":" + hex (identity.product, 4, true)
                   + "." + hex (d->hidIndex, 4, true);
        d->hidrawPath = d->hidPath + "/hidraw/hidraw" + std::to_string (d->node);
        d->folder = state + "/" + identity.name;
        plugged[identity.name] = d;

        std::error_code ec;
        // Records of an earlier device with the same name are cleared.
        fs::remove_all (d->folder, ec);
        fs::create_directories (d->folder, ec);

        // A negative delay in the scenario means none was given.
        d->answerDelayMs = scenario.answerDelayMs >= 0 ? scenario.answerDelayMs : hidgate_emulator::defaultAnswerDelay;
        if (scenario.pendingPolls >= 0)
            d->shared.pendingPolls = scenario.pendingPolls;
        d->shared.faults = scenario.faults;
        d->files = scenario.files;
        d->scenarioFolder = scenarioFolder;

        if (! scenario.files.replayFile.empty())
        {
            d->replay = std::move (scenario.replay);
            d->replaying = true;
        }

        if (! scenario.devices.empty() || scenario.noDevices)
            std::fprintf (stderr, "kmx-hidbed: %s: device and no_devices lines are left out; this device is %s\n",
                          identity.scenarioFile.c_str(), identity.name.c_str());

        // A raw pty stands behind the node: its one waiting byte makes the
        // node readable for poll(), which the preload does not answer.
        if (::openpty (&d->master, &d->slave, nullptr, nullptr, nullptr) != 0)
        {
            error = std::string ("openpty: ") + std::strerror (errno);
            plugged.erase (identity.name);
            return false;
        }

        // Raw mode makes the single readability byte visible at once, with no line buffering or
        // echo. CLOEXEC keeps both ends out of child processes.
        termios t {};
        ::tcgetattr (d->slave, &t);
        ::cfmakeraw (&t);
        ::tcsetattr (d->slave, TCSANOW, &t);
        ::fcntl (d->slave, F_SETFL, ::fcntl (d->slave, F_GETFL) | O_NONBLOCK);
        ::fcntl (d->master, F_SETFD, FD_CLOEXEC);
        ::fcntl (d->slave, F_SETFD, FD_CLOEXEC);
    }

    // The node and its handler before the device is announced, so that a
    // program that reacts to the event finds both.
    const auto node = "/dev/hidraw" + std::to_string (d->node);
    // The node becomes a symlink to the pty's slave, so poll() on /dev/hidrawN watches the pty.
    // Any stale link left by an earlier device with this number is removed first.
    char pts[256] = {};
    ::ttyname_r (d->slave, pts, sizeof (pts));
    std::error_code ec;
    fs::remove (root + node, ec);
    fs::create_symlink (pts, root + node, ec);

    d->handler = newNodeHandler (*this, *d);
    GError* gerror = nullptr;

    // The ioctl handler is attached before the sysfs description is added, so both exist when the
    // add event goes out.
    if (! umockdev_testbed_attach_ioctl (testbed, node.c_str(), d->handler, &gerror)
        || ! umockdev_testbed_add_from_string (testbed, describe (*d).c_str(), &gerror))
    {
        error = gerror != nullptr ? gerror->message : "umockdev refused the device";
        g_clear_error (&gerror);
        std::lock_guard<std::mutex> l (bedLock);
        plugged.erase (identity.name);
        return false;
    }

    std::lock_guard<std::mutex> l (bedLock);
    // The node file tells tests which /dev/hidrawN the device got, and unplug removes it.
    writeFile (d->folder + "/node", node + "\n");

    // The scenario's unplug events, timed from now.
    for (const auto& e : scenario.events)
    {
        if (e.kind == hidgate_emulator::ScenarioEvent::Plug)
        {
            std::fprintf (stderr, "kmx-hidbed: %s: plug events are left out (plug with a control line)\n", identity.scenarioFile.c_str());
            continue;
        }

        Job job;
        job.kind = Job::Remove;
        job.device = d;
        job.due = Clock::now() + std::chrono::milliseconds (e.atMs);
        job.gate = e.whenFile.empty() ? std::string() : hidgate_emulator::resolvePath (scenarioFolder, e.whenFile);
        scheduleLocked (job);
    }

    // A recording's input that came before it was asked anything.
    if (d->replaying)
        for (const auto& r : d->replay.unasked)
            queueInputLocked (*d, Bytes (r.begin(), r.end()));

    return true;
}

// The device is found under the lock, and unplugDevice is then called without it, because
// unplugDevice locks bedLock itself.
bool Bed::unplug (const std::string& name, std::string& error)
{
    Device* d = nullptr;

    {
        std::lock_guard<std::mutex> l (bedLock);
        d = current (name);
    }

    if (d == nullptr)
    {
        error = "no device " + name + " is plugged";
        return false;
    }

    unplugDevice (*d);
    return true;
}

void Bed::unplugDevice (Device& d)
{
    {
        std::lock_guard<std::mutex> l (bedLock);

        // gone makes a second unplug a no-op, for example a scheduled removal that follows an
        // "unplug" control line.
        if (d.gone)
            return;

        // Reads fail as hidraw's do once the device has gone; the pty hangs
        // up, so a program waiting in poll() sees it at once.
        d.gone = true;
        for (auto* c : d.pendingReads)
        {
            umockdev_ioctl_client_complete (c, -1, EIO);
            g_object_unref (c);
        }
        d.pendingReads.clear();
        d.input.clear();
        ::close (d.master);
        ::close (d.slave);
        // Cleared so setReadableLocked skips the closed pty.
        d.master = d.slave = -1;
        plugged.erase (d.identity.name);
        writeRecordsLocked (d);
        std::error_code ec;
        fs::remove (d.folder + "/node", ec);
    }

    const auto node = "/dev/hidraw" + std::to_string (d.node);
    // The umockdev calls below run without bedLock, which the node's callbacks on umockdev's
    // worker thread take.
    umockdev_testbed_detach_ioctl (testbed, node.c_str(), nullptr);

    for (const auto* f : { "/dev/hidraw", "/dev/.node/hidraw", "/sys/class/hidraw/hidraw" })
        ::unlink ((root + f + std::to_string (d.node)).c_str());
    ::unlink ((root + "/sys/dev/char/" + std::to_string (hidrawMajor) + ":" + std::to_string (d.node)).c_str());

    // Removal events child first, as the kernel sends them.
    for (const auto& p : { d.hidrawPath, d.hidPath, d.interfacePath, d.usbPath })
    {
        const auto sys = "/sys" + p;
        umockdev_testbed_uevent (testbed, sys.c_str(), "remove");
        umockdev_testbed_remove_device (testbed, sys.c_str());
    }

    g_object_unref (d.handler);
    d.handler = nullptr;
}

//==============================================================================
// The node, on umockdev's worker thread.

bool Bed::onIoctl (Device& d, UMockdevIoctlClient* client)
{
    // The handler claims every request and always returns true. Unknown ones complete with ENOTTY.
    const unsigned long request = umockdev_ioctl_client_get_request (client);
    auto* arg = umockdev_ioctl_client_get_arg (client);
    const unsigned nr = _IOC_NR (request), size = _IOC_SIZE (request), type = _IOC_TYPE (request);

    // Writes what the ioctl's argument points to.
    auto answer = [&] (std::size_t offset, Bytes bytes, std::size_t resolveSize, long result) {
        GError* e = nullptr;
        auto* data = umockdev_ioctl_data_resolve (arg, 0, resolveSize, &e);

        if (data == nullptr)
        {
            g_clear_error (&e);
            umockdev_ioctl_client_complete (client, -1, EFAULT);
            return;
        }

        umockdev_ioctl_data_update (data, offset, bytes.data(), (gint) bytes.size());
        g_object_unref (data);
        umockdev_ioctl_client_complete (client, result, 0);
    };

    std::lock_guard<std::mutex> l (bedLock);
    const auto& s = d.identity;

    if (d.gone)
    {
        umockdev_ioctl_client_complete (client, -1, ENODEV);
    }
    else if (request == HIDIOCGRDESCSIZE)
    {
        const auto n = (int) reportDescriptor (s.usagePage).size();
        Bytes b (4);
        std::memcpy (b.data(), &n, 4);
        answer (0, b, 4, 0);
    }
    else if (request == HIDIOCGRDESC)
    {
        // Offset 4 skips the size field of hidraw_report_descriptor, so the descriptor lands in
        // its value array.
        answer (4, reportDescriptor (s.usagePage), sizeof (hidraw_report_descriptor), 0);
    }
    else if (request == HIDIOCGRAWINFO)
    {
        hidraw_devinfo info {};
        info.bustype = busUsb;
        // The casts keep the bits, so a vendor of 0x8000 or more arrives as a negative __s16.
        info.vendor = (__s16) s.vendor;
        info.product = (__s16) s.product;
        Bytes b (sizeof (info));
        std::memcpy (b.data(), &info, sizeof (info));
        answer (0, b, sizeof (info), 0);
    }
    else if (type == 'H' && (nr == 4 || nr == 5 || nr == 8) && size > 0)
    {
        // The name, the physical place and the serial, as hidraw gives them.
        std::string text = nr == 4 ? s.manufacturer + " " + s.productName
                         : nr == 5 ? "usb-0000:00:14.0-" + std::to_string (d.port) + "/input" + std::to_string (s.interfaceNumber)
                                   : s.serial;
        Bytes b (text.begin(), text.end());
        b.push_back (0);
        b.resize (std::min<std::size_t> (b.size(), size));
        answer (0, b, b.size(), (long) b.size());
    }
    else if (type == 'H' && nr >= 6 && nr <= 12)
    {
        umockdev_ioctl_client_complete (client, -1, EPIPE);   // no feature, input or output reports of that kind
    }
    else
    {
        umockdev_ioctl_client_complete (client, -1, ENOTTY);
    }

    return true;
}

bool Bed::onWrite (Device& d, UMockdevIoctlClient* client)
{
    guint8* data = nullptr;
    gint length = 0;
    // The written bytes are copied into written before the lock is taken, and umockdev's buffer is
    // freed.
    umockdev_ioctl_data_retrieve (umockdev_ioctl_client_get_arg (client), &data, &length);
    const Bytes written (data, data + std::max (0, length));
    g_free (data);

    std::lock_guard<std::mutex> l (bedLock);

    if (d.gone)
    {
        umockdev_ioctl_client_complete (client, -1, ENODEV);
        return true;
    }

    if (written.size() < 2)
    {
        umockdev_ioctl_client_complete (client, -1, EINVAL);
        return true;
    }

    // The write completes before any emulation, so the writer returns at once and answers arrive
    // later as jobs.
    umockdev_ioctl_client_complete (client, (long) written.size(), 0);

    // Byte 0 is the report number (0: the device numbers none); the report
    // follows. Anything but one whole report is counted as odd.
    ++d.reportsWritten;
    if (written.size() != reportSize + 1 || written[0] != 0)
        ++d.oddWrites;

    hidgate_emulator::Report report {};
    // Copies up to 64 bytes after the report number into a zeroed Report. A 10-byte write gives 9
    // bytes followed by 55 zeros, and it counts as odd.
    std::copy_n (written.begin() + 1, std::min (reportSize, written.size() - 1), report.begin());
    // The peer sees every report, also when replaying, so the record of start and segments keeps
    // filling.
    const auto answer = d.peer.answer (report, d.shared);

    if (answer.recordChanged)
        writeRecordsLocked (d);

    if (d.replaying)
    {
        std::string why;
        // follow matches the report against the recording. A null result ends the replay, and a
        // non-empty why is logged with the report where it stopped.
        const auto* exchange = d.replay.follow (report, why);

        if (exchange == nullptr)
        {
            if (! why.empty())
                std::fprintf (stderr, "kmx-hidbed: %s: replay of %s: report %d %s; answering nothing more\n",
                              d.identity.name.c_str(), d.replay.file.c_str(), d.replay.stoppedAt, why.c_str());
            return true;
        }

        // Every recorded answer gets the same due time, and scheduleLocked keeps equal times in
        // insertion order, so the answers arrive in recorded order.
        for (const auto& a : exchange->answers)
        {
            Job job;
            job.device = &d;
            job.due = Clock::now() + std::chrono::milliseconds (d.answerDelayMs);
            job.report.assign (a.begin(), a.end());
            scheduleLocked (job);
        }

        if (exchange->removal)
        {
            Job job;
            job.kind = Job::Remove;
            job.device = &d;
            // The fractional delay goes through microseconds: with a 5 ms answer delay and
            // removalAfterMs 2.5, the removal is due after 7.5 ms.
            job.due = Clock::now() + std::chrono::milliseconds (d.answerDelayMs)
                    + std::chrono::microseconds ((long long) (exchange->removalAfterMs * 1000.0));
            scheduleLocked (job);
        }

        return true;
    }

    if (answer.kind == hidgate_emulator::Answer::Silence)
        return true;

    Job job;
    job.kind = answer.kind == hidgate_emulator::Answer::Removal ? Job::Remove : Job::Answer;
    job.device = &d;
    // The peer's own delay wins over the device default, and a gate holds the job until that file
    // exists.
    job.due = Clock::now() + std::chrono::milliseconds (answer.delayMs.value_or (d.answerDelayMs));
    job.report.assign (answer.reply.begin(), answer.reply.end());
    job.gate = answer.gate;
    scheduleLocked (job);
    return true;
}

bool Bed::onRead (Device& d, UMockdevIoctlClient* client)
{
    std::lock_guard<std::mutex> l (bedLock);

    if (d.gone)
        umockdev_ioctl_client_complete (client, -1, EIO);
    else if (! d.input.empty())
        deliverLocked (d, client);
    else
        d.pendingReads.push_back (static_cast<UMockdevIoctlClient*> (g_object_ref (client)));   // a blocking read waits

    return true;
}

// Drops a departed client's waiting read, so later input goes to the next reader instead.
void Bed::onClientGone (Device& d, UMockdevIoctlClient* client)
{
    std::lock_guard<std::mutex> l (bedLock);
    const auto it = std::find (d.pendingReads.begin(), d.pendingReads.end(), client);

    if (it != d.pendingReads.end())
    {
        g_object_unref (*it);
        d.pendingReads.erase (it);
    }
}

void Bed::deliverLocked (Device& d, UMockdevIoctlClient* client)
{
    const auto report = std::move (d.input.front());
    d.input.pop_front();
    // The node stays readable exactly while reports remain queued.
    setReadableLocked (d, ! d.input.empty());

    auto* arg = umockdev_ioctl_client_get_arg (client);
    // The copy is cut to the caller's buffer: a 64-byte report read into 32 bytes returns 32, and
    // the rest is lost.
    const auto n = std::min (report.size(), (std::size_t) std::max (0, arg->data_len));
    umockdev_ioctl_data_update (arg, 0, const_cast<std::uint8_t*> (report.data()), (gint) n);
    umockdev_ioctl_client_complete (client, (long) n, 0);
    ++d.reportsRead;
}

void Bed::queueInputLocked (Device& d, Bytes report)
{
    // Input for a device that is gone is dropped.
    if (d.gone)
        return;

    // The oldest waiting read takes the report at once. The report passes through the queue so
    // deliverLocked's pop and readability update apply.
    if (! d.pendingReads.empty())
    {
        auto* client = d.pendingReads.front();
        d.pendingReads.erase (d.pendingReads.begin());
        d.input.push_back (std::move (report));
        deliverLocked (d, client);
        g_object_unref (client);
        return;
    }

    d.input.push_back (std::move (report));
    // Only the first queued report writes the token, and later ones leave it as it is.
    if (d.input.size() == 1)
        setReadableLocked (d, true);
}

void Bed::setReadableLocked (Device& d, bool readable)
{
    if (d.slave < 0)
        return;

    ::tcflush (d.slave, TCIFLUSH);
    if (readable)
    {
        const char token = 1;
        (void) ! ::write (d.master, &token, 1);
    }
}

//==============================================================================
// The answer thread: answers and removals at their time.

void Bed::scheduleLocked (Job job)
{
    // upper_bound keeps jobs sorted by due time, and a job goes after those due at the same time,
    // so equal times run first-in first-out. The wake-up lets the thread re-check the front.
    const auto it = std::upper_bound (jobs.begin(), jobs.end(), job.due,
                                      [] (Clock::time_point due, const Job& j) { return due < j.due; });
    jobs.insert (it, std::move (job));
    wake.notify_all();
}

void Bed::threadLoop()
{
    // bedLock is held throughout, except while waiting and while unplugDevice runs. The loop
    // re-checks after each wake, which also covers spurious wake-ups.
    std::unique_lock<std::mutex> l (bedLock);

    while (! quit)
    {
        if (jobs.empty())
        {
            wake.wait (l);
            continue;
        }

        const auto now = Clock::now();

        if (jobs.front().due > now)
        {
            wake.wait_until (l, jobs.front().due);
            continue;
        }

        Job job = std::move (jobs.front());
        jobs.pop_front();

        if (! job.gate.empty() && ! fs::exists (job.gate))
        {
            // A gate whose file is still missing is retried every 20 ms.
            job.due = now + std::chrono::milliseconds (20);
            scheduleLocked (std::move (job));
            continue;
        }

        auto& d = *job.device;

        // A job for a device that is gone counts as dropped, also a scheduled removal after a
        // control-line unplug.
        if (d.gone)
        {
            ++d.answersDropped;
            continue;
        }

        if (job.kind == Job::Remove)
        {
            // Released because unplugDevice takes bedLock itself.
            l.unlock();
            unplugDevice (d);
            l.lock();
            continue;
        }

        // reply_length affects only answers from this thread, replayed ones included.
        if (d.replyLengthCount > 0)
        {
            job.report.resize ((std::size_t) d.replyLength, 0);
            --d.replyLengthCount;
        }

        queueInputLocked (d, std::move (job.report));
    }
}

//==============================================================================
void Bed::writeRecordsLocked (Device& d)
{
    const auto& r = d.shared.record;
    std::ostringstream counts;
    // These are the keys reportCount reads.
    counts << "written " << d.reportsWritten << "\n"
           << "odd_writes " << d.oddWrites << "\n"
           << "read " << d.reportsRead << "\n"
           << "dropped " << d.answersDropped << "\n";
    writeFile (d.folder + "/reports.txt", counts.str());

    std::ostringstream start;
    // start.txt appears only once the start was received. It is also copied to the scenario's
    // start file, resolved against the scenario folder, when one is named.
    if (r.start.received)
    {
        start << "version " << r.start.version << "\n"
              << "size " << r.start.size << "\n";
        for (const auto& e : r.start.segments)
            start << "segment " << e.number << " enabled " << (e.enabled ? 1 : 0) << " length " << e.length
                  << " checksum " << e.checksum << "\n";
        start << "finish_polls " << r.finishPolls << "\n"
              << "finished " << (r.finished ? 1 : 0) << "\n";
        for (int i = 0; i < 8; ++i)
            if (d.shared.segmentOpened[i])
                start << "verified " << (i + 1) << ' ' << (r.segmentVerified[i] ? 1 : 0) << "\n";
        writeFile (d.folder + "/start.txt", start.str());

        if (! d.files.startFile.empty())
            writeFile (hidgate_emulator::resolvePath (d.scenarioFolder, d.files.startFile), start.str());
    }

    // Only opened segments get files, named from 1, so index 0 becomes segment-1.bin with its raw
    // bytes.
    for (int i = 0; i < 8; ++i)
    {
        if (! d.shared.segmentOpened[i])
            continue;

        const std::string bytes (r.segmentData[i].begin(), r.segmentData[i].end());
        writeFile (d.folder + "/segment-" + std::to_string (i + 1) + ".bin", bytes);

        if (! d.files.segmentPrefix.empty())
            writeFile (hidgate_emulator::resolvePath (d.scenarioFolder, d.files.segmentPrefix + std::to_string (i + 1) + ".bin"), bytes);
    }
}
}
