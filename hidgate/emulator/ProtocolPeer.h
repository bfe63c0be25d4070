#pragma once

// The controller's side of a firmware transfer, for one device: what it
// answers to a start report, a segment request, a slice and a finish poll,
// and which armed fault replaces that answer. There is no lock and no clock
// in here: the emulator calls it under its own lock and times the answer.
//
// The report codes and the checksum below are written apart from the
// program's own (src/transfer/Reports, src/package/PackageChecksum) on
// purpose. Were they shared, a fault in the program's code would be repeated
// by the emulator, the two would agree, and no test would see it.

#include "EmulatorControl.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hidgate_emulator
{
constexpr std::size_t reportSize = 64;   // every report, both ways
using Report = std::array<std::uint8_t, reportSize>;

// What the peers of all devices share: the settings and armed faults
// they answer by, and the record of what they were sent, which
// received() returns and the record files are written from.
struct PeerShared
{
    int pendingPolls = defaultPendingPolls;
    std::vector<Fault> faults;   // each fires once, then goes
    Received record;
    bool segmentOpened[segmentCount] {};   // whose bytes the segment files hold
};

// What the device does about one report.
struct Answer
{
    enum Kind
    {
        Reply,     // answers 'reply'
        Silence,   // takes the report and never answers
        Removal    // goes away instead of answering
    };

    Kind kind = Reply;
    Report reply {};
    std::optional<int> delayMs;   // a delay fault's, after the report; otherwise the emulator's pacing
    std::string gate;             // when not empty: held until this file exists
    bool recordChanged = false;   // a segment ended or the transfer finished: the record files are due
};

class ProtocolPeer
{
public:
    // Takes one report written to the device and says what it answers;
    // 'shared' is updated with what was received.
    Answer answer (const Report& report, PeerShared& shared);

private:
    // The controller's side of one firmware transfer.
    struct Session
    {
        bool started = false;
        StartReport table;
        int openSegment = 0;   // 1 to 8, 0 when none
        std::vector<std::uint8_t> segmentBytes;
        std::uint64_t totalEnabled = 0;
        std::uint64_t totalReceived = 0;
        int polls = 0;
    };

    void start (const Report& report, PeerShared& shared, Answer& answer);
    void requestSegment (const Report& report, PeerShared& shared, Answer& answer);
    void slice (const Report& report, PeerShared& shared, Answer& answer);
    void finish (PeerShared& shared, Answer& answer);
    void endSegment (bool verified, PeerShared& shared, Answer& answer);
    std::uint8_t percent() const;

    Session session;
};
}
