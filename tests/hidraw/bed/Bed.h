#pragma once

// Controllers at the kernel's interface for the programs started under
// umockdev's preload: each plugged device is a USB device with one HID
// interface and a hidraw node, as sysfs, /dev and udev's events show a real
// one. The node is answered here: its ioctls, one report per read, each write
// taken whole and handed to the emulator's device model (ProtocolPeer), whose
// answers come back as input reports at the emulator's pacing.
//
// One lock (bedLock) over every device; umockdev's own calls are made with it
// released, since its worker thread runs the node handlers, which take it.

#include "ProtocolPeer.h"
#include "Replay.h"
#include "ScenarioParser.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;
typedef struct _UMockdevIoctlClient UMockdevIoctlClient;

namespace hidbed
{
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// What a plugged device is; its defaults are the KMX-Q7 in update mode.
struct DeviceIdentity
{
    std::string name;
    int vendor = 0x3F5A, product = 0x0E07, release = 0x0105;
    int interfaceNumber = 0;
    int usagePage = 0xFF00;
    std::string manufacturer = "KMX", productName = "KMX-Q7", serial;
    std::string scenarioFile;   // the emulator's scenario format, for this device

    // From "NAME key=value ..."; false with *error when a word is not understood.
    bool parse (const std::vector<std::string>& words, std::string& error);
};

struct Device;

class Bed
{
public:
    // Records go into stateFolder/<device name>/.
    explicit Bed (std::string stateFolder);
    ~Bed();

    bool isReady() const { return testbed != nullptr; }
    std::string rootFolder() const { return root; }

    // One control line (see README.md); false with *error when it was not done.
    bool command (const std::string& line, std::string& error);

    // Unplugs what is left and writes every device's records.
    void shutDown();

    // Called by the node handlers on umockdev's worker thread.
    bool onIoctl (Device& d, UMockdevIoctlClient* client);
    bool onRead (Device& d, UMockdevIoctlClient* client);
    bool onWrite (Device& d, UMockdevIoctlClient* client);
    void onClientGone (Device& d, UMockdevIoctlClient* client);

private:
    struct Job
    {
        enum Kind
        {
            Answer,
            Remove
        };
        Kind kind = Answer;
        Clock::time_point due;
        Device* device = nullptr;
        Bytes report;
        std::string gate;   // when not empty: held until this file exists
    };

    bool plug (const DeviceIdentity& identity, std::string& error);
    bool unplug (const std::string& name, std::string& error);
    void unplugDevice (Device& d);
    Device* current (const std::string& name);

    void queueInputLocked (Device& d, Bytes report);
    void setReadableLocked (Device& d, bool readable);
    void deliverLocked (Device& d, UMockdevIoctlClient* client);
    void scheduleLocked (Job job);
    void threadLoop();
    void writeRecordsLocked (Device& d);

    std::string state;
    std::string root;
    UMockdevTestbed* testbed = nullptr;

    std::mutex bedLock;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool quit = false;
    std::thread answerThread;

    // Every device ever plugged stays here until the end: a handler or a
    // job may still name one that has gone.
    std::vector<std::unique_ptr<Device>> devices;
    std::map<std::string, Device*> plugged;
    int nextHid = 1, nextPort = 1;
};

// One plugged device: its node, its input and its device model.
struct Device
{
    DeviceIdentity identity;
    int node = 0;   // /dev/hidraw<node>
    int port = 0;   // the USB port it sits on
    int hidIndex = 0;
    std::string usbPath, interfacePath, hidPath, hidrawPath;   // sysfs, without /sys
    std::string folder;                                        // its records
    int master = -1, slave = -1;                               // the pty behind the node: readable while input waits
    UMockdevIoctlBase* handler = nullptr;
    bool gone = false;
    bool held = false;

    std::deque<Bytes> input;
    std::vector<UMockdevIoctlClient*> pendingReads;
    int replyLength = 0, replyLengthCount = 0;   // the next answers cut or padded to this

    hidgate_emulator::ProtocolPeer peer;
    hidgate_emulator::PeerShared shared;
    int answerDelayMs = 2;
    hidgate_emulator::ScenarioFiles files;
    std::string scenarioFolder;
    hidgate_emulator::Replay replay;
    bool replaying = false;

    int reportsWritten = 0, oddWrites = 0, reportsRead = 0, answersDropped = 0;
};
}
