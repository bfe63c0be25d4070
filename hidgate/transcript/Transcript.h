#pragma once

// The transcript of a session with a device: every report both ways, one line
// each, with the device's identity and the time. Both hidgate builds write it
// (the real one when the device table asks for it, the emulator for its
// record_transcript scenario line), and the emulator replays it.
//
//   # a comment: the rest of the line is for people
//   device <number> type <type> version <version> [<name> <value>]... [@<ms>]
//   > <number> <64 bytes in hex> [@<ms>]         a report to the device
//   < <number> <bytes in hex> [@<ms>]            a report from it
//   gone <number> [@<ms>]                        the device went away
//
// Times are milliseconds since the transcript began. Transcripts written
// before devices and times were recorded hold report lines only; they read
// the same.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace hidgate_transcript
{
struct Identity
{
    int number = 0;
    int type = 0;
    int version = 0;
    std::string details;       // more "<name> <value>" words, e.g. "vendor 0x3F5A product 0x0E07"
    std::string description;   // free text, written as a comment line before the device line
};

// Writes one transcript. Every call is thread-safe and cheap: the line is
// formatted on the caller's thread into a buffered stream, which reaches
// the file at most every flushInterval (0: after every line) and at
// flush() and close(). The file is opened (and emptied) at the first line,
// so a run that never saw a device leaves the last recording alone. A file
// that cannot be opened or written is reported once on standard error and
// recording is off until setFile is called again.
class Writer
{
public:
    Writer (std::string writtenBy, std::chrono::milliseconds flushInterval);
    ~Writer();

    // Where to record; empty: nowhere. Closes any file open so far.
    void setFile (const std::filesystem::path& file);

    void device (const Identity& identity);
    void report (bool toDevice, int number, const std::uint8_t* bytes, std::size_t length);
    void removed (int number);
    void comment (const std::string& text);

    void flush();

    // Flushes and closes the file; nothing more is recorded until setFile.
    void close();

private:
    void lineLocked (std::string line, bool timed);
    void failLocked (const char* what, int error);   // error: errno, or 0 when unknown

    const std::string writtenBy;
    const std::chrono::milliseconds flushInterval;

    std::mutex lock;
    std::filesystem::path file;
    std::ofstream out;
    bool failed = false;
    std::chrono::steady_clock::time_point began, lastFlush;
};

// One line of a transcript, as read.
struct Line
{
    enum Kind
    {
        Report,
        Device,
        Removal
    };
    Kind kind = Report;
    int lineNumber = 0;
    int number = 0;                    // the device
    bool toDevice = false;             // Report
    std::vector<std::uint8_t> bytes;   // Report
    int type = 0, version = 0;         // Device
    double timeMs = -1.0;              // -1 when the line has no time
};

// Reads a transcript's text; false, with *error "line <n>: <why>", when a
// line is not understood.
bool parse (const std::string& text, std::vector<Line>& lines, std::string* error);

// "F0 00 07 ..."
std::string hex (const std::uint8_t* bytes, std::size_t length);
}
