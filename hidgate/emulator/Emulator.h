#pragma once

// The emulated devices and their answer thread: the table of attached
// devices with their input queues, arrivals and removals, the thread that
// times answers and posts them, and the one lock over all of it. One object
// per process, behind the HID_* exports and the control functions of
// EmulatorControl.h. Each device's answers come from its ProtocolPeer, which
// is only ever called under the lock; scenario texts are read by
// ScenarioParser and applied here whole.

#include "hidgate.h"
#include "EmulatorControl.h"
#include "ProtocolPeer.h"
#include "Replay.h"
#include "ScenarioParser.h"
#include "Transcript.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hidgate_emulator
{
using Clock = std::chrono::steady_clock;

struct Device
{
    int number = 0;
    int type = 0;
    int firmwareVersion = 0;
    std::deque<std::vector<std::uint8_t>> input;
    ProtocolPeer peer;
};

// Something the answer thread does at a given time.
struct Job
{
    enum Kind
    {
        Answer,
        Remove,
        Plug,
        UnplugOne,
        UnplugAll
    };
    Kind kind = Answer;
    Clock::time_point due;
    int deviceNumber = 0;
    int type = 0;
    int firmwareVersion = 0;
    Report reply {};
    std::string gate;   // when not empty: held until this file exists
};

class Emulator
{
public:
    static Emulator& get();
    ~Emulator();

    // HID_* calls
    int initialize();
    int setCallback (HidgateWindow window, unsigned int input, unsigned int arrival, unsigned int removal);
    int start();
    int stop();
    int finalize();
    int enumerate (int* numbers);
    int deviceType (int number);
    int firmwareVersion (int type, int* version);
    int input (int number, unsigned char* buffer, int* length);
    int write (int number, const unsigned char* data, int length);

    // Control
    int plug (int type, int version);
    bool unplug (int number);
    void unplugAll();
    std::vector<int> attached();
    bool injectInput (int number, const std::vector<std::uint8_t>& report);
    void setAnswerDelay (int ms);
    void setPendingFinishPolls (int count);
    void addFault (const Fault& fault);
    void clearFaults();
    Received received();
    void clearReceived();
    int reportsWritten();
    int lastFirmwareQuery();
    bool waitUntilIdle (int timeoutMs);
    void reset();

    // Reads a scenario text; false (and nothing applied) when a line is not understood.
    bool applyScenario (const std::string& text, std::string* error);

private:
    Emulator();

    Device* findLocked (int number);
    int addDeviceLocked (int type, int version);   // announces nothing
    int plugLocked (int type, int version);
    bool unplugLocked (int number);
    void postLocked (unsigned int message, int number);
    void recordLocked (bool toDevice, int number, const std::uint8_t* bytes);
    void replayLocked (const Report& report);
    void resetLocked();

    void scheduleLocked (Job job);
    void ensureThreadLocked();
    void threadLoop();
    void runJobLocked (const Job& job);

    void loadScenarioFile();
    std::string scenarioFolder();
    void useScenarioFilesLocked (const ScenarioFiles& scenarioFiles);
    void useScenarioDevicesLocked (const Scenario& s);
    void useScenarioSettingsLocked (const Scenario& s);
    void addToTimelineLocked (const std::vector<ScenarioEvent>& events);
    void startReplayLocked (Scenario& s);
    void writeRecordFilesLocked();

    std::mutex lock;
    std::condition_variable wake;   // the answer thread's
    std::condition_variable idle;   // waitUntilIdle's

    std::vector<Device> devices;
    int nextNumber = 1;

    HidgateWindow window {};
    unsigned int inputMessage = 0, arrivalMessage = 0, removalMessage = 0;
    bool started = false;

    int answerDelayMs = defaultAnswerDelay;
    PeerShared peers;   // the faults, the finish polls and what was received
    int written = 0;
    int lastQuery = -1;

    std::deque<Job> jobs;
    std::vector<Job> timeline;   // scenario events, run after HID_Start
    std::thread thread;
    bool threadRunning = false;
    bool quit = false;

    ScenarioFiles files;
    hidgate_transcript::Writer transcript { "hidgate emulator", std::chrono::milliseconds (0) };

    Replay replay;
    int replayDevice = 0;   // the device that plays it; 0: no replay
    std::string folder;     // the executable's
};
}
