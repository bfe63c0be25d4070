#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

#include "package/PackageLoad.h"
#include "transfer/Reports.h"
#include "transfer/TransferTimings.h"

namespace kmx
{
// How a transfer ended.
enum class TransferOutcome
{
    complete,   // every step was accepted
    failed
};

// What the transfer needs from the rest of the program. The update session
// provides it for the real worker; every call comes from the worker thread.
class TransferLink
{
public:
    virtual ~TransferLink() = default;

    struct Answer
    {
        std::uint8_t code = 0;      // byte 0
        std::uint8_t percent = 0;   // byte 1, the controller's completion figure
    };

    // Sends one 64-byte report. Whether it went out is not reported: a report
    // that was not sent shows up as a missing answer.
    virtual void write (const std::uint8_t* report) = 0;

    // Waits up to timeoutMs for the controller's answer; false when none came.
    virtual bool waitForAnswer (int timeoutMs, Answer& answer) = 0;

    // Updating has begun: told first, before the first report goes out, so
    // that whatever shows the answers is ready for the first one.
    virtual void updatingBegins() = 0;

    // The transfer is over; told once, last.
    virtual void transferEnded (TransferOutcome outcome) = 0;

    // The fraction shown by the progress bar, 0.0 to 1.0.
    virtual void setProgress (double fraction) = 0;

    // The last completion figure of a slice answer; it lives as long as the
    // program, not just one transfer.
    virtual double reportedPercent() const = 0;
    virtual void setReportedPercent (double percent) = 0;

    // The pause between finish polls; may end early when the thread is
    // asked to stop.
    virtual void pause (int milliseconds) = 0;
};

// The package as the transfer sees it: what the start report announces, and
// the file the segments' data is read from, again for each segment.
struct TransferPackage
{
    Reports::Announcement announcement;
    juce::File file;

    // What the start report announces of a checked package, and its file.
    static TransferPackage of (const kmx::LoadedPackage& package);
};

// Sends the package to the controller, stop-and-wait, and ends by telling the
// link its outcome: complete when every step was accepted, else failed.
class TransferProtocol
{
public:
    TransferProtocol (TransferLink& link, const TransferPackage& package, const TransferTimings& timings);

    void run();

private:
    enum class SegmentResult
    {
        sent,
        skipped,
        failed
    };

    bool sendSegments();
    SegmentResult sendSegment (int index, std::uint64_t fileOffset);
    bool sendSlices (int index, const std::uint8_t* data, std::uint32_t length);
    bool finish();

    TransferLink& link;
    const TransferPackage& package;
    const TransferTimings timings;
    std::uint8_t report[Reports::reportSize] {};

    JUCE_DECLARE_NON_COPYABLE (TransferProtocol)
};
}
