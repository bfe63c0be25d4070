#pragma once

// A recorded session played back: the recorded device, and for each report it
// was sent, the answers it gave before the next one. The emulator's device
// that plays it follows the recording report by report and answers as the
// recorded one did, until a report differs from it.

#include "EmulatorControl.h"
#include "ProtocolPeer.h"

#include <cstddef>
#include <string>
#include <vector>

namespace hidgate_emulator
{
struct Replay
{
    struct Exchange
    {
        Report report {};
        int lineNumber = 0;
        std::vector<Report> answers;
        double timeMs = -1.0;          // when it was written, -1 when not recorded
        bool removal = false;          // the device went away after answering...
        double removalAfterMs = 0.0;   // ...this long after the report
    };

    std::string file;
    int type = updateModeType;
    int firmwareVersion = defaultFirmware;
    std::vector<Report> unasked;   // input that came before the first report
    std::vector<Exchange> exchanges;

    // Reads a transcript; false, with *error, when it cannot be used.
    bool load (const std::string& path, std::string* error);

    // Takes the next report written to the playing device: the recorded
    // exchange it equals, or nullptr once it differs or comes after the
    // end. Then the replay stops for good; that first time 'why' says how
    // it differs and stoppedAt which report (1-based) it was.
    const Exchange* follow (const Report& report, std::string& why);

    int stoppedAt = 0;

private:
    std::size_t next = 0;   // the exchange the next report must match
    bool stopped = false;
};
}
