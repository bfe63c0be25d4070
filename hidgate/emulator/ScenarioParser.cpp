/*
 * Turns scenario text into a Scenario one line at a time. Text after '#' is dropped, the rest is
 * split on whitespace, and the first word picks the setting. The first line not understood fails
 * the whole parse with "line N: ...". Lines are collected in a local Scenario that is moved into
 * the caller's only on success, so a failed parse leaves it untouched. After the last line, a
 * replay file is checked against the settings it excludes and then loaded, with any error blamed
 * on the replay line.
 */
#include "ScenarioParser.h"

#include <sstream>

namespace hidgate_emulator
{
namespace
{
    // Decimal, or hexadecimal after 0x. A leading zero does not make a
    // number octal: "0105" is a hundred and five, as it reads.
    bool parseInt (const std::string& word, int& value)
    {
        try
        {
            // Skips any sign characters to see whether 0x follows; stoi in base 16 accepts the
            // prefix itself, so "0x1F" gives 31 and "-0x10" gives -16.
            const auto digits = word.find_first_not_of ("+-");
            const bool hex = digits != std::string::npos && word.size() > digits + 1
                          && word[digits] == '0' && (word[digits + 1] == 'x' || word[digits + 1] == 'X');
            size_t used = 0;
            value = std::stoi (word, &used, hex ? 16 : 10);
            // Trailing characters make it fail: "12ab" stops after 2 of 4 characters. An empty
            // word or one out of int range throws, which gives false.
            return used == word.size();
        }
        catch (...)
        {
            return false;
        }
    }

    // fault <step...> <kind...>; false when the words are not one.
    bool parseFault (const std::vector<std::string>& w, Fault& f, std::string& why)
    {
        // Word 0 is "fault"; the step words come next, then the kind words, which must use up
        // every remaining word. For example, "fault slice 3 last code 0xFA" gives Slice, segment
        // 3, lastSlice, WrongCode 250.
        size_t i = 1;
        int a = 0;

        if (i < w.size() && w[i] == "start")
        {
            f.step = Step::Start;
            ++i;
        }
        else if (i + 1 < w.size() && w[i] == "segment" && parseInt (w[i + 1], f.segment))
        {
            f.step = Step::SegmentRequest;
            i += 2;
        }
        else if (i + 2 < w.size() && w[i] == "slice" && parseInt (w[i + 1], f.segment))
        {
            f.step = Step::Slice;
            if (w[i + 2] == "last")
                f.index = lastSlice;
            else if (! parseInt (w[i + 2], f.index))
            {
                why = "bad slice index";
                return false;
            }
            i += 3;
        }
        else if (i + 1 < w.size() && w[i] == "poll" && parseInt (w[i + 1], f.index))
        {
            f.step = Step::FinishPoll;
            i += 2;
        }
        else
        {
            why = "bad fault step";
            return false;
        }

        if (i < w.size() && w[i] == "none" && i + 1 == w.size())
            f.kind = FaultKind::NoAnswer;
        else if (i < w.size() && w[i] == "remove" && i + 1 == w.size())
            f.kind = FaultKind::Removal;
        else if (i + 2 == w.size() && w[i] == "code" && parseInt (w[i + 1], a) && a >= 0 && a <= 255)
        {
            f.kind = FaultKind::WrongCode;
            f.code = (std::uint8_t) a;
        }
        else if (i + 2 == w.size() && w[i] == "delay" && parseInt (w[i + 1], a) && a >= 0)
        {
            f.kind = FaultKind::Delay;
            f.delayMs = a;
        }
        else if (i + 2 == w.size() && w[i] == "until")
        {
            f.kind = FaultKind::UntilFile;
            f.file = w[i + 1];
        }
        else
        {
            why = "bad fault kind";
            return false;
        }

        return true;
    }

    // The event of an at or when line (its words from the third on); false
    // when they are not one.
    bool parseEvent (const std::vector<std::string>& w, ScenarioEvent& e)
    {
        // The caller has checked that there are at least three words; the word count then tells
        // "unplug all" and "unplug N" apart from "plug type version".
        if (w[2] == "unplug" && w.size() == 4 && w[3] == "all")
            e.kind = ScenarioEvent::UnplugAll;
        else if (w[2] == "unplug" && w.size() == 4 && parseInt (w[3], e.deviceNumber))
            e.kind = ScenarioEvent::UnplugOne;
        else if (w[2] == "plug" && w.size() == 5 && parseInt (w[3], e.type) && parseInt (w[4], e.firmwareVersion))
            e.kind = ScenarioEvent::Plug;
        else
            return false;

        return true;
    }
}

std::string resolvePath (const std::string& folder, const std::string& path)
{
    // An empty path, one starting with '/', or one with ':' as its second character, as in a drive
    // letter, is returned as it is. Otherwise "rec.txt" under "/opt/x" becomes "/opt/x/rec.txt".
    if (path.empty() || path[0] == '/' || (path.size() > 1 && path[1] == ':'))
        return path;

    return folder + "/" + path;
}

bool parseScenario (const std::string& text, const std::string& folder, Scenario& scenario, std::string* error)
{
    Scenario s;
    std::istringstream lines (text);
    std::string line;
    int lineNumber = 0;
    int replayLine = 0;

    // Captures lineNumber by reference, so it names whichever line is current when it is called,
    // including the replay line set for the checks after the loop.
    auto fail = [&] (const std::string& why) {
        if (error != nullptr)
            *error = "line " + std::to_string (lineNumber) + ": " + why;
        return false;
    };

    while (std::getline (lines, line))
    {
        ++lineNumber;
        // A '#' anywhere cuts the line, even in the middle of a file name.
        const auto hash = line.find ('#');

        if (hash != std::string::npos)
            line.erase (hash);

        std::istringstream words (line);
        std::vector<std::string> w;

        for (std::string word; words >> word;)
            w.push_back (word);

        if (w.empty())
            continue;

        const auto& key = w[0];
        int a = 0, b = 0;

        if (key == "device" && w.size() == 3 && parseInt (w[1], a) && parseInt (w[2], b))
            s.devices.push_back ({ a, b });
        else if (key == "no_devices" && w.size() == 1)
            s.noDevices = true;
        else if (key == "answer_delay_ms" && w.size() == 2 && parseInt (w[1], s.answerDelayMs) && s.answerDelayMs >= 0) {}
        else if (key == "pending_finish_polls" && w.size() == 2 && parseInt (w[1], s.pendingPolls) && s.pendingPolls >= 0) {}
        else if (key == "record_segments" && w.size() == 2)
            s.files.segmentPrefix = w[1];
        else if (key == "record_transcript" && w.size() == 2)
            s.files.transcriptFile = w[1];
        else if (key == "record_start" && w.size() == 2)
            s.files.startFile = w[1];
        else if (key == "replay" && w.size() == 2)
        {
            s.files.replayFile = w[1];
            // A later replay line replaces both the file and the line that errors are blamed on.
            replayLine = lineNumber;
        }
        else if (key == "fault")
        {
            Fault f;
            std::string why;

            if (! parseFault (w, f, why))
                return fail (why);

            s.faults.push_back (f);
        }
        else if ((key == "at" && w.size() >= 3 && parseInt (w[1], a) && a >= 0)
                 || (key == "when" && w.size() >= 3))
        {
            ScenarioEvent e;

            if (key == "at")
                e.atMs = a;
            else
                e.whenFile = w[1];

            if (! parseEvent (w, e))
                return fail ("bad timed event");

            s.events.push_back (e);
        }
        else
        {
            return fail ("not understood: " + line);
        }
    }

    // The checks and the load run only after every line has been read, because the lines that
    // conflict with a replay may come before or after it.
    if (! s.files.replayFile.empty())
    {
        // The recording decides the device and every answer.
        lineNumber = replayLine;

        // A pendingPolls of zero or more means the line was given, since -1 is the unset value;
        // answer_delay_ms, timed events and record files still go with a replay.
        if (s.noDevices || ! s.devices.empty() || ! s.faults.empty() || s.pendingPolls >= 0)
            return fail ("replay plays the recorded device: device, no_devices, fault and pending_finish_polls do not go with it");

        std::string why;

        if (! s.replay.load (resolvePath (folder, s.files.replayFile), &why))
            return fail ("replay " + s.files.replayFile + ": " + why);
    }

    scenario = std::move (s);
    return true;
}
}
