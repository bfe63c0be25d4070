/*
 * Plays the device side of the update protocol: answer sorts each report into a step, hands it to
 * start, requestSegment, slice or finish, and then lets the first matching armed fault bend the
 * reply. An accepted start report lists every segment; each enabled segment is then opened by a
 * segment request and filled by slices of 62 bytes until its length is reached and its checksum
 * checked, and finish polls close the update. Progress lives in session, while what was seen and
 * checked goes into the PeerShared passed in.
 */
#include "ProtocolPeer.h"

#include <algorithm>

namespace hidgate_emulator
{
namespace
{
    // Report codes of the update protocol.
    constexpr std::uint8_t startRequest = 0xF0;
    constexpr std::uint8_t segmentRequest = 0xF1;
    constexpr std::uint8_t finishRequest = 0xF2;
    constexpr std::uint8_t sliceRequest = 0xF3;
    constexpr std::uint8_t startAccepted = 0xF8;
    constexpr std::uint8_t proceedAck = 0xF9;
    constexpr std::uint8_t segmentEndAck = 0xFE;
    constexpr std::uint8_t finishPending = 0xF7;
    constexpr std::uint8_t finishDone = 0xFC;

    // Where the fields sit in a report. A start report announces each
    // segment in six bytes: its number with the write flag in the top bit,
    // the length in 24 bits and the checksum, low bytes first.
    constexpr std::size_t startEntriesOffset = 7;
    constexpr std::size_t startEntrySize = 6;
    constexpr std::uint8_t writeFlag = 0x80;
    constexpr std::size_t sliceDataOffset = 2;                        // behind the code and the segment number
    constexpr int sliceSize = (int) (reportSize - sliceDataOffset);   // 62

    // Takes the first armed fault that matches the step out of the list.
    bool takeFault (std::vector<Fault>& faults, Step step, int segment, int index, bool isLast, Fault& fault)
    {
        for (auto it = faults.begin(); it != faults.end(); ++it)
        {
            if (it->step != step)
                continue;

            if ((step == Step::SegmentRequest || step == Step::Slice) && it->segment != segment)
                continue;

            if (step == Step::Slice && ! (it->index == index || (it->index == lastSlice && isLast)))
                continue;

            if (step == Step::FinishPoll && it->index != index)
                continue;

            fault = *it;
            faults.erase (it);
            return true;
        }

        return false;
    }
}

// Bitwise CRC-16, top bit first, polynomial 0x1021, starting from 0 with no final inversion; no
// bytes give 0.
std::uint16_t crc16 (const std::uint8_t* data, std::size_t size)
{
    std::uint16_t crc = 0;

    for (std::size_t i = 0; i < size; ++i)
    {
        crc = (std::uint16_t) (crc ^ (data[i] << 8));

        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) != 0 ? (std::uint16_t) ((crc << 1) ^ 0x1021) : (std::uint16_t) (crc << 1);
    }

    return crc;
}

//==============================================================================
Answer ProtocolPeer::answer (const Report& report, PeerShared& shared)
{
    Answer result;

    // Which step this report is, before the peer moves on.
    Step step = Step::Start;
    // Byte 1 is read as the segment for every code; takeFault only compares it for segment
    // requests and slices.
    int segment = report[1];
    int index = 0;
    bool isLast = false;
    bool known = true;

    switch (report[0])
    {
        case startRequest: step = Step::Start; break;
        case segmentRequest: step = Step::SegmentRequest; break;
        case finishRequest:
            step = Step::FinishPoll;
            index = session.polls;
            break;
        case sliceRequest:
        {
            step = Step::Slice;
            const auto length = segment >= 1 && segment <= segmentCount ? session.table.segments[segment - 1].length : 0u;
            // The index counts the bytes already held: with 124 bytes of a 200-byte segment this
            // is slice 2, and 76 bytes remain, more than 62, so it is not the last; at 186 bytes
            // only 14 remain and isLast is true.
            index = (int) (session.segmentBytes.size() / sliceSize);
            isLast = length - std::min<std::uint64_t> (length, session.segmentBytes.size()) <= (std::uint64_t) sliceSize;
            break;
        }
        default: known = false; break;
    }

    switch (report[0])
    {
        case startRequest: start (report, shared, result); break;
        case segmentRequest: requestSegment (report, shared, result); break;
        case sliceRequest: slice (report, shared, result); break;
        case finishRequest: finish (shared, result); break;
        default: result.reply[0] = refusedCode; break;
    }

    Fault fault;

    // Faults apply after the handler has run, so the session and record move on as for a normal
    // report; only the reply, its timing or its delivery changes. Unknown codes never consume a
    // fault.
    if (known && takeFault (shared.faults, step, segment, index, isLast, fault))
    {
        switch (fault.kind)
        {
            case FaultKind::NoAnswer: result.kind = Answer::Silence; break;
            case FaultKind::WrongCode: result.reply[0] = fault.code; break;
            case FaultKind::Removal: result.kind = Answer::Removal; break;
            case FaultKind::Delay: result.delayMs = fault.delayMs; break;
            case FaultKind::UntilFile: result.gate = fault.file; break;
        }
    }

    return result;
}

void ProtocolPeer::start (const Report& r, PeerShared& shared, Answer& answer)
{
    StartReport table;
    table.received = true;
    // The version sits in the top twelve bits of bytes 2 and 3: 0x12, 0x34 give 0x1234 >> 4 =
    // 0x123. The size is 24 bits, low byte first.
    table.version = ((r[2] << 8) | r[3]) >> 4;
    table.size = (std::uint32_t) r[4] | ((std::uint32_t) r[5] << 8) | ((std::uint32_t) r[6] << 16);

    // Accepted only with byte 1 zero and entries numbered 1, 2 and on in order; an entry starting
    // 0x81, 0x10, 0x00, 0x00 is segment 1, flagged for writing, 16 bytes long.
    bool wellFormed = r[1] == 0;

    for (int i = 0; i < segmentCount; ++i)
    {
        const auto* e = &r[startEntriesOffset + startEntrySize * (size_t) i];
        auto& entry = table.segments[i];
        entry.number = e[0] & ~writeFlag;
        entry.enabled = (e[0] & writeFlag) != 0;
        entry.length = (std::uint32_t) e[1] | ((std::uint32_t) e[2] << 8) | ((std::uint32_t) e[3] << 16);
        entry.checksum = (std::uint16_t) (e[4] | (e[5] << 8));
        wellFormed = wellFormed && entry.number == i + 1;
    }

    shared.record.start = table;

    if (! wellFormed)
    {
        // A refused start still leaves its table in the record, but drops any session in progress,
        // so every later request is refused until a good start arrives.
        session = Session();
        answer.reply[0] = refusedCode;
        return;
    }

    Session s;
    s.started = true;
    s.table = table;

    for (const auto& entry : table.segments)
        if (entry.enabled)
            s.totalEnabled += entry.length;

    session = s;

    // Only an accepted start clears what was received, verified and opened for each segment, and
    // the finish state.
    for (int i = 0; i < segmentCount; ++i)
    {
        shared.record.segmentData[i].clear();
        shared.record.segmentVerified[i] = false;
        shared.segmentOpened[i] = false;
    }

    shared.record.finishPolls = 0;
    shared.record.finished = false;
    answer.reply[0] = startAccepted;
}

void ProtocolPeer::requestSegment (const Report& r, PeerShared& shared, Answer& answer)
{
    auto& s = session;
    const int number = r[1];

    // Refused before a start, for a number outside 1 to segmentCount, or for a segment not flagged
    // for writing.
    if (! s.started || number < 1 || number > segmentCount || ! s.table.segments[number - 1].enabled)
    {
        answer.reply[0] = refusedCode;
        return;
    }

    s.openSegment = number;
    s.segmentBytes.clear();
    shared.record.segmentData[number - 1].clear();
    shared.record.segmentVerified[number - 1] = false;
    shared.segmentOpened[number - 1] = true;

    // A zero-length segment is closed and checked at once against the checksum of no bytes, 0, yet
    // the reply is still proceedAck.
    if (s.table.segments[number - 1].length == 0)
        endSegment (crc16 (nullptr, 0) == s.table.segments[number - 1].checksum, shared, answer);

    answer.reply[0] = proceedAck;
    answer.reply[1] = percent();
}

void ProtocolPeer::slice (const Report& r, PeerShared& shared, Answer& answer)
{
    auto& s = session;
    auto& reply = answer.reply;
    const int number = r[1];

    if (! s.started || s.openSegment == 0 || number != s.openSegment)
    {
        reply[0] = refusedCode;
        reply[1] = percent();
        return;
    }

    const auto& entry = s.table.segments[number - 1];
    // Only the bytes still owed are data: with 14 remaining, take is 14 and bytes 16 up to the
    // report's end must all be 0xFF.
    const auto remaining = entry.length - std::min<std::uint64_t> (entry.length, s.segmentBytes.size());
    const int take = (int) std::min<std::uint64_t> (remaining, sliceSize);

    // Past the segment's end a slice carries 0xFF only.
    for (std::size_t i = sliceDataOffset + (std::size_t) take; i < reportSize; ++i)
    {
        if (r[i] != 0xFF)
        {
            // Bad filler closes the segment as not verified, so it has to be requested again
            // before more slices are taken.
            endSegment (false, shared, answer);
            reply[0] = refusedCode;
            reply[1] = percent();
            return;
        }
    }

    auto& taken = shared.record.segmentData[number - 1];
    const auto data = r.begin() + sliceDataOffset;
    s.segmentBytes.insert (s.segmentBytes.end(), data, data + take);
    taken.insert (taken.end(), data, data + take);
    s.totalReceived += (std::uint64_t) take;

    if (s.segmentBytes.size() < entry.length)
    {
        reply[0] = proceedAck;
        reply[1] = percent();
        return;
    }

    // Once the declared length is reached the whole segment is checked, and a mismatch closes it
    // with a refusal instead of segmentEndAck.
    const bool verified = crc16 (s.segmentBytes.data(), s.segmentBytes.size()) == entry.checksum;
    endSegment (verified, shared, answer);
    reply[0] = verified ? segmentEndAck : refusedCode;
    reply[1] = percent();
}

void ProtocolPeer::endSegment (bool verified, PeerShared& shared, Answer& answer)
{
    if (session.openSegment >= 1)
        shared.record.segmentVerified[session.openSegment - 1] = verified;

    session.openSegment = 0;
    session.segmentBytes.clear();
    answer.recordChanged = true;
}

void ProtocolPeer::finish (PeerShared& shared, Answer& answer)
{
    auto& s = session;

    if (! s.started)
    {
        answer.reply[0] = refusedCode;
        return;
    }

    const int poll = s.polls++;
    shared.record.finishPolls = s.polls;

    // With pendingPolls 3, polls 0, 1 and 2 answer pending with 25, 50 and 75, and poll 3 and
    // every later one answer done with 100.
    if (poll < shared.pendingPolls)
    {
        // Writing the flash: a figure that rises with every poll. Worked out
        // wide, since the count of polls may be as large as an int goes.
        answer.reply[0] = finishPending;
        answer.reply[1] = (std::uint8_t) ((std::int64_t) (poll + 1) * 100 / ((std::int64_t) shared.pendingPolls + 1));
    }
    else
    {
        answer.reply[0] = finishDone;
        answer.reply[1] = 100;
        shared.record.finished = true;
        answer.recordChanged = true;
    }
}

// Progress over all enabled segments: 310 of 1000 bytes gives 31. It is capped at 100 because the
// bytes of a segment sent again are counted again. With nothing enabled it stays 0.
std::uint8_t ProtocolPeer::percent() const
{
    if (session.totalEnabled == 0)
        return 0;

    return (std::uint8_t) std::min<std::uint64_t> (100, session.totalReceived * 100 / session.totalEnabled);
}
}
