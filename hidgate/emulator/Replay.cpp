/*
 * Loads a recorded transcript and plays it back for one device. load() keeps only the lines of the
 * device that was sent the first report, and pairs each report written to it with the answers read
 * back before the next one. follow() then walks those exchanges with the cursor 'next': each
 * written report must equal the recorded one at the cursor. The first mismatch, or a report past
 * the end, stops the replay for good, so load() has to run before any follow().
 */
#include "Replay.h"

#include "Transcript.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace hidgate_emulator
{
namespace
{
    // A replayed removal recorded without times: long enough after the
    // report for the program to take the answers that came before it.
    constexpr double defaultRemovalAfterMs = 100.0;
}

bool Replay::load (const std::string& path, std::string* error)
{
    std::ifstream in (std::filesystem::u8path (path), std::ios::binary);

    if (! in)
    {
        *error = "cannot be read";
        return false;
    }

    std::stringstream text;
    text << in.rdbuf();
    std::vector<hidgate_transcript::Line> lines;

    if (! hidgate_transcript::parse (text.str(), lines, error))
        return false;

    // The device that was sent the first report is the one played back.
    const auto isReportToTheDevice = [] (const auto& line) { return line.kind == hidgate_transcript::Line::Report && line.toDevice; };
    const auto first = std::find_if (lines.begin(), lines.end(), isReportToTheDevice);

    if (first == lines.end())
    {
        *error = "the recording holds no report to a device";
        return false;
    }

    const int number = first->number;
    file = path;

    for (const auto& line : lines)
    {
        if (line.number != number)
            continue;

        Report bytes {};
        // Truncates a recorded line longer than 64 bytes and leaves a shorter one zero-filled, so
        // every report compares as a full report.
        std::copy_n (line.bytes.begin(), std::min (line.bytes.size(), bytes.size()), bytes.begin());

        if (line.kind == hidgate_transcript::Line::Device)
        {
            type = line.type;
            firmwareVersion = line.version;
        }
        else if (line.kind == hidgate_transcript::Line::Report && line.toDevice)
        {
            exchanges.push_back ({ bytes, line.lineNumber, {}, line.timeMs });
        }
        else if (line.kind == hidgate_transcript::Line::Report)
        {
            (exchanges.empty() ? unasked : exchanges.back().answers).push_back (bytes);
        }
        else if (! exchanges.empty())
        {
            // Any other kind of line for this device is taken as its removal, which marks the
            // latest exchange; a removal before the first report is dropped.
            auto& last = exchanges.back();
            last.removal = true;
            // For example, a report at 40.0 ms and a removal at 55.5 ms give 15.5 ms; an untimed
            // report (-1) or a removal stamped earlier falls back to 100 ms.
            last.removalAfterMs = last.timeMs >= 0 && line.timeMs >= last.timeMs ? line.timeMs - last.timeMs
                                                                                 : defaultRemovalAfterMs;
        }
    }

    return true;
}

const Replay::Exchange* Replay::follow (const Report& report, std::string& why)
{
    // Once stopped, it returns at once without touching 'why', so only the first failure is
    // described.
    if (stopped)
        return nullptr;

    if (next >= exchanges.size())
    {
        why = "comes after the end of the recording, which holds " + std::to_string (exchanges.size()) + " reports";
    }
    else if (report != exchanges[next].report)
    {
        const auto& recorded = exchanges[next];
        why = "differs from the recording (its line " + std::to_string (recorded.lineNumber) + ")\n"
            + "  recorded: " + hidgate_transcript::hex (recorded.report.data(), recorded.report.size()) + "\n"
            + "  written:  " + hidgate_transcript::hex (report.data(), report.size());
    }
    else
    {
        return &exchanges[next++];
    }

    stopped = true;
    // 'next' still indexes the report that failed, so adding one makes it 1-based: after three
    // matched exchanges, a wrong fourth report gives stoppedAt 4.
    stoppedAt = (int) next + 1;
    return nullptr;
}
}
