#pragma once

// The scenario file (hidgate-scenario.txt beside the executable, or a test's
// applyScenario text) read into what it asks of the emulator: the devices,
// pacing, faults, timed events, record files and a replay. The format is in
// README.md. Reading applies nothing; the emulator applies a whole scenario
// or, when a line is not understood, none of it.

#include "EmulatorControl.h"
#include "Replay.h"

#include <string>
#include <vector>

namespace hidgate_emulator
{
// A plug or unplug a scenario times after HID_Start.
struct ScenarioEvent
{
    enum Kind
    {
        Plug,
        UnplugOne,
        UnplugAll
    };
    Kind kind = Plug;
    int atMs = 0;              // after HID_Start
    std::string whenFile;      // when not empty: as soon as this file exists
    int deviceNumber = 0;      // UnplugOne
    int type = 0;              // Plug
    int firmwareVersion = 0;   // Plug
};

// The files a scenario names; relative paths are from the executable's folder.
struct ScenarioFiles
{
    std::string segmentPrefix;   // files <prefix><n>.bin
    std::string transcriptFile;
    std::string startFile;
    std::string replayFile;
};

struct Scenario
{
    struct DeviceLine
    {
        int type = 0, version = 0;
    };

    std::vector<DeviceLine> devices;   // replace the attached ones, in this order
    bool noDevices = false;
    int answerDelayMs = -1;   // -1: not given
    int pendingPolls = -1;    // -1: not given
    std::vector<Fault> faults;
    std::vector<ScenarioEvent> events;
    ScenarioFiles files;
    Replay replay;   // loaded when files.replayFile is set
};

// Reads a scenario text; relative paths are taken from 'folder'. False,
// with *error naming the line, when a line is not understood or the
// recording to replay cannot be used.
bool parseScenario (const std::string& text, const std::string& folder, Scenario& scenario, std::string* error);

// A scenario's path as it is opened: relative ones from 'folder'.
std::string resolvePath (const std::string& folder, const std::string& path);
}
