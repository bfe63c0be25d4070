/*
 * Records and reads transcripts of a device session. Writer builds each device, report, removal or
 * comment line under its mutex and hands it to lineLocked. lineLocked opens and empties the file
 * at the first line, adds the time since then, and flushes on an interval. An open or write
 * failure goes through failLocked, which turns recording off until setFile. parse turns transcript
 * text back into Line records and stops at the first line it cannot read.
 */
#include "Transcript.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>

namespace hidgate_transcript
{
namespace
{
    // report() keeps only this many bytes of a report, and parse rejects a report line that holds
    // more.
    constexpr std::size_t maxReportBytes = 256;

    bool parseNumber (const std::string& word, int& value)
    {
        try
        {
            std::size_t used = 0;
            // Base 0 lets the prefix choose: "0x3F5A" reads as hex and "12" as decimal. "12ab"
            // fails the used check; a word that is not a number, or is out of range, throws and
            // gives false.
            value = std::stoi (word, &used, 0);
            return used == word.size();
        }
        catch (...)
        {
            return false;
        }
    }

    bool parseByte (const std::string& word, std::uint8_t& value)
    {
        // Exactly two hex digits: "0a" gives 10, while "a", "0x0A" and "G0" are refused.
        if (word.size() != 2 || ! std::isxdigit ((unsigned char) word[0]) || ! std::isxdigit ((unsigned char) word[1]))
            return false;

        value = (std::uint8_t) std::strtoul (word.c_str(), nullptr, 16);
        return true;
    }

    // Free text stays on its own comment line.
    std::string oneLine (std::string text)
    {
        std::replace (text.begin(), text.end(), '\n', ' ');
        std::replace (text.begin(), text.end(), '\r', ' ');
        return text;
    }

    std::string utcNow()
    {
        const std::time_t now = std::time (nullptr);
        char text[32] = "an unknown time";

        // Only the writer calls this, under its lock.
        if (const std::tm* t = std::gmtime (&now))
            std::strftime (text, sizeof (text), "%Y-%m-%d %H:%M:%S UTC", t);

        return text;
    }
}

// Two uppercase digits per byte, with one space between bytes: {0xF0, 0x07} gives "F0 07". The
// reserve covers three characters per byte, and length 0 gives an empty string.
std::string hex (const std::uint8_t* bytes, std::size_t length)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve (length * 3);

    for (std::size_t i = 0; i < length; ++i)
    {
        if (i > 0)
            out += ' ';

        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0F];
    }

    return out;
}

//==============================================================================
Writer::Writer (std::string by, std::chrono::milliseconds interval)
    : writtenBy (std::move (by)), flushInterval (interval)
{
}

Writer::~Writer()
{
    close();
}

// Only the path is kept and the failed state cleared; the new file is opened and emptied by the
// next line written.
void Writer::setFile (const std::filesystem::path& f)
{
    std::lock_guard<std::mutex> l (lock);

    if (out.is_open())
        out.close();

    file = f;
    failed = false;
}

void Writer::device (const Identity& id)
{
    std::lock_guard<std::mutex> l (lock);

    if (! id.description.empty())
        lineLocked ("# " + oneLine (id.description), false);

    std::string line = "device " + std::to_string (id.number) + " type " + std::to_string (id.type)
                     + " version " + std::to_string (id.version);

    if (! id.details.empty())
        line += " " + id.details;

    lineLocked (std::move (line), true);
}

void Writer::report (bool toDevice, int number, const std::uint8_t* bytes, std::size_t length)
{
    std::lock_guard<std::mutex> l (lock);

    // The check comes before the hex is built, so nothing is formatted when nothing is recorded.
    if (file.empty() || failed)
        return;

    std::string line = toDevice ? "> " : "< ";
    line += std::to_string (number);
    line += ' ';
    line += hex (bytes, std::min (length, maxReportBytes));
    lineLocked (std::move (line), true);
}

void Writer::removed (int number)
{
    std::lock_guard<std::mutex> l (lock);
    lineLocked ("gone " + std::to_string (number), true);
    // The device is gone: a good moment for the file to catch up.
    if (out.is_open() && ! out.flush())
        failLocked ("cannot write", 0);
}

void Writer::comment (const std::string& text)
{
    std::lock_guard<std::mutex> l (lock);
    lineLocked ("# " + oneLine (text), false);
}

void Writer::flush()
{
    std::lock_guard<std::mutex> l (lock);

    if (out.is_open() && ! out.flush())
        failLocked ("cannot write", 0);
}

// The destructor calls this too. A write error found by the last flush is reported before the file
// closes.
void Writer::close()
{
    std::lock_guard<std::mutex> l (lock);

    if (out.is_open())
    {
        out.flush();

        if (! out)
            failLocked ("cannot write", 0);

        out.close();
    }

    // Until setFile names it again: opening it once more would empty it.
    file.clear();
}

// Caller holds lock. Nothing is written while no file is named, or after a failure.
void Writer::lineLocked (std::string line, bool timed)
{
    if (file.empty() || failed)
        return;

    const auto now = std::chrono::steady_clock::now();

    if (! out.is_open())
    {
        errno = 0;
        out.open (file, std::ios::out | std::ios::trunc | std::ios::binary);

        if (! out.is_open())
        {
            failLocked ("cannot open", errno);
            return;
        }

        // began anchors every @ time, so times count from the moment the file was opened.
        began = lastFlush = now;
        out << "# hidgate transcript, written by the " << writtenBy << ", started " << utcNow() << "\n"
            << "# > a report to the device, < a report from it, @ milliseconds since the start\n";
    }

    if (timed)
    {
        const auto us = std::chrono::duration_cast<std::chrono::microseconds> (now - began).count();
        char time[32];
        // The microseconds split into milliseconds and a three-digit fraction: 1234567 us gives "
        // @1234.567".
        std::snprintf (time, sizeof (time), " @%lld.%03lld", (long long) (us / 1000), (long long) (us % 1000));
        line += time;
    }

    line += '\n';
    out.write (line.data(), (std::streamsize) line.size());

    // A zero interval flushes after every line. Otherwise the flush happens at the first line
    // written once the interval has passed.
    if (flushInterval.count() == 0 || now - lastFlush >= flushInterval)
    {
        out.flush();
        lastFlush = now;
    }

    if (! out)
        failLocked ("cannot write", 0);
}

void Writer::failLocked (const char* what, int error)
{
    std::fprintf (stderr, "hidgate: %s the transcript %s%s%s; nothing more is recorded\n",
                  what, file.u8string().c_str(), error != 0 ? ": " : "", error != 0 ? std::strerror (error) : "");
    failed = true;

    if (out.is_open())
    {
        // failed stays set, so lineLocked drops every line until setFile clears it.
        out.clear();
        out.close();
    }
}

//==============================================================================
bool parse (const std::string& text, std::vector<Line>& lines, std::string* error)
{
    // Lines read before a failing line stay appended to lines. error is set only when it is not
    // null.
    std::istringstream in (text);
    std::string raw;
    int lineNumber = 0;

    auto fail = [&] (const std::string& why) {
        if (error != nullptr)
            *error = "line " + std::to_string (lineNumber) + ": " + why;
        return false;
    };

    while (std::getline (in, raw))
    {
        ++lineNumber;
        // A line that is blank, or only a comment, has no words and is skipped.
        const auto hash = raw.find ('#');

        if (hash != std::string::npos)
            raw.erase (hash);

        std::istringstream words (raw);
        std::vector<std::string> w;

        for (std::string word; words >> word;)
            w.push_back (word);

        if (w.empty())
            continue;

        Line line;
        line.lineNumber = lineNumber;

        // A last word that starts with @ is the time, and it is removed before the kind is
        // decided. "@12.5" gives 12.5, while "@12x" or a negative time fails the line. A lone "@"
        // is not a time.
        if (w.back().size() > 1 && w.back()[0] == '@')
        {
            try
            {
                std::size_t used = 0;
                line.timeMs = std::stod (w.back().substr (1), &used);
                if (used != w.back().size() - 1 || line.timeMs < 0)
                    return fail ("bad time " + w.back());
            }
            catch (...)
            {
                return fail ("bad time " + w.back());
            }

            w.pop_back();
        }

        // A report needs at least one byte after the device number, so "> 3" alone ends up not
        // understood.
        if ((w[0] == ">" || w[0] == "<") && w.size() >= 3 && parseNumber (w[1], line.number))
        {
            line.kind = Line::Report;
            line.toDevice = w[0] == ">";

            if (w.size() - 2 > maxReportBytes)
                return fail ("a report of more than 256 bytes");

            for (std::size_t i = 2; i < w.size(); ++i)
            {
                std::uint8_t b = 0;
                if (! parseByte (w[i], b))
                    return fail ("not a byte in hex: " + w[i]);
                line.bytes.push_back (b);
            }
        }
        else if (w[0] == "device" && w.size() >= 6 && w.size() % 2 == 0 && parseNumber (w[1], line.number)
                 && w[2] == "type" && parseNumber (w[3], line.type)
                 && w[4] == "version" && parseNumber (w[5], line.version))
        {
            line.kind = Line::Device;   // further "<name> <value>" pairs are for people
        }
        else if (w[0] == "gone" && w.size() == 2 && parseNumber (w[1], line.number))
        {
            line.kind = Line::Removal;
        }
        else
        {
            // A known keyword whose words do not fit also lands here, for example "gone 3 4", or a
            // device line with an odd word count.
            return fail ("not understood: " + raw);
        }

        lines.push_back (std::move (line));
    }

    return true;
}
}
