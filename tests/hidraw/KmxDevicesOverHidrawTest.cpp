// kmx-devices over controllers at the kernel's interface: what a person
// sees when the controller is listed, when its node may not be opened, and
// when another program holds it.
#include "TestbedControl.h"

#include <unistd.h>

#include <filesystem>

namespace
{
struct Run
{
    juce::String output;
    int exitCode = -1;
};

// kmx-devices with the bed's environment, optionally through a program
// that changes who runs it (setpriv).
Run kmxDevices (juce::StringArray prefix = {})
{
    prefix.add (KMX_DEVICES_PATH);
    juce::ChildProcess p;
    Run r;

    if (! p.start (prefix, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return r;

    r.output = p.readAllProcessOutput();
    if (p.waitForProcessToFinish (30000))
        r.exitCode = (int) p.getExitCode();
    return r;
}

class KmxDevicesOverHidraw : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (hidraw::testbed::isPresent()) << "run under kmx-hidbed (ctest does)";
        ASSERT_TRUE (hidraw::testbed::command ("plug q7 release=0x0107"));
        ASSERT_TRUE (hidraw::testbed::command ("plug other vendor=0x1234 product=0x5678"));
    }

    void TearDown() override
    {
        EXPECT_TRUE (hidraw::testbed::command ("unplug all"));
    }
};
}

TEST_F (KmxDevicesOverHidraw, ListsTheControllerWithItsTableEntry)
{
    const auto r = kmxDevices();
    EXPECT_EQ (r.exitCode, 0) << r.output;
    EXPECT_TRUE (r.output.contains ("3f5a:0e07  release 0x0107  interface 0  usage page 0xff00  \"KMX\" \"KMX-Q7\"")) << r.output;
    EXPECT_TRUE (r.output.contains ("known: type 14, firmware 1.07")) << r.output;
    EXPECT_TRUE (r.output.contains ("1234:5678")) << r.output;
    EXPECT_TRUE (r.output.contains ("not in the device table")) << r.output;
    EXPECT_TRUE (r.output.contains ("Ready: the update program can use 1 device.")) << r.output;
}

TEST_F (KmxDevicesOverHidraw, ANodeItMayNotOpenNamesTheCauseAndTheUdevRule)
{
    juce::StringArray as;

    if (::geteuid() == 0)
    {
        // Nobody may read the testbed's sysfs, as anyone may read the real
        // one, and reach its sockets (the testbed's own machinery, which the
        // preload connects to before the node is opened); the node itself
        // stays root's alone.
        namespace fs = std::filesystem;
        const fs::path root (hidraw::testbed::root().getFullPathName().toStdString());
        fs::permissions (root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                   | fs::perms::others_read | fs::perms::others_exec);

        for (const auto& e : fs::recursive_directory_iterator (root / "ioctl"))
            fs::permissions (e.path(), fs::perms::all);
        fs::permissions (root / "ioctl", fs::perms::all);

        as = { "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups" };
    }
    else
    {
        const auto node = hidraw::testbed::root().getChildFile ("dev/hidraw0").getLinkedTarget();
        ASSERT_EQ (::chmod (node.getFullPathName().toRawUTF8(), 0), 0);
    }

    const auto r = kmxDevices (as);
    EXPECT_EQ (r.exitCode, 1) << r.output;
    EXPECT_TRUE (r.output.contains ("known: type 14")) << r.output;
    EXPECT_TRUE (r.output.contains ("cannot be opened: no permission.")) << r.output;
    EXPECT_TRUE (r.output.contains ("kmx-devices udev-rule | sudo tee /etc/udev/rules.d/70-kmx-q7.rules")) << r.output;
    EXPECT_TRUE (r.output.contains ("A device the table knows is attached but cannot be opened")) << r.output;
}

TEST_F (KmxDevicesOverHidraw, ADeviceHeldByAnotherProgramIsBusy)
{
    ASSERT_TRUE (hidraw::testbed::command ("hold q7 on"));

    // The held node refuses every open but one with CAP_SYS_ADMIN's.
    const auto r = kmxDevices (::geteuid() == 0 ? juce::StringArray { "setpriv", "--bounding-set=-sys_admin" }
                                                : juce::StringArray());
    EXPECT_EQ (r.exitCode, 1) << r.output;
    EXPECT_TRUE (r.output.contains ("cannot be opened: busy, another program holds it.")) << r.output;
    EXPECT_TRUE (r.output.contains ("A device the table knows is attached but cannot be opened")) << r.output;
}
