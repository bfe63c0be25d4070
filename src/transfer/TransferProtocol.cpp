#include "transfer/TransferProtocol.h"

#include "package/PackageChecksum.h"
#include "package/PackageLayout.h"

namespace kmx
{
namespace
{
    // Reads exactly `length` bytes unless the file ends or fails first.
    bool readFully (juce::InputStream& in, std::uint8_t* destination, std::uint32_t length)
    {
        std::uint32_t done = 0;

        while (done < length)
        {
            const int got = in.read (destination + done, (int) (length - done));

            if (got <= 0)
                return false;

            done += (std::uint32_t) got;
        }

        return true;
    }
}

TransferPackage TransferPackage::of (const kmx::LoadedPackage& package)
{
    TransferPackage transfer;
    transfer.file = package.file;

    auto& a = transfer.announcement;
    a.version = package.version;
    a.payloadSize = package.size > 0 ? (std::uint32_t) package.size : 0u;

    for (int i = 0; i < Reports::segmentCount; ++i)
    {
        a.lengths[i] = package.segments[i].length;
        a.checksums[i] = package.segments[i].checksum;
        a.enabled[i] = package.segments[i].enabled ? 1 : 0;
    }

    return transfer;
}

TransferProtocol::TransferProtocol (TransferLink& l, const TransferPackage& p, const TransferTimings& t)
    : link (l), package (p), timings (t)
{
}

void TransferProtocol::run()
{
    // Updating first: the first answer must already find the screen in
    // Updating, or it would not wake us.
    link.updatingBegins();
    link.setProgress (0.0);

    if (package.announcement.payloadSize == 0)
    {
        link.transferEnded (TransferOutcome::failed);
        return;
    }

    Reports::buildStart (report, package.announcement);
    link.write (report);

    TransferLink::Answer answer;

    if (! link.waitForAnswer (timings.replyTimeoutMs, answer) || answer.code != Reports::startAccepted)
    {
        // The controller never took the transfer on: nothing to finish.
        link.transferEnded (TransferOutcome::failed);
        return;
    }

    // Once the controller has accepted the start, it is always asked to
    // finish, whatever happened to the segments.
    const bool segmentsOk = sendSegments();
    const bool finishedOk = finish();

    link.transferEnded (segmentsOk && finishedOk ? TransferOutcome::complete : TransferOutcome::failed);
}

bool TransferProtocol::sendSegments()
{
    for (int i = 0; i < Reports::segmentCount; ++i)
    {
        const auto offset = PackageLayout::segmentDataOffset (package.announcement.lengths, i);

        if (sendSegment (i, offset) == SegmentResult::failed)
            return false;
    }

    return true;
}

TransferProtocol::SegmentResult TransferProtocol::sendSegment (int index, std::uint64_t fileOffset)
{
    const std::uint32_t length = package.announcement.lengths[index];

    // One byte more than the data, so an empty segment still has a buffer.
    juce::HeapBlock<std::uint8_t> data;
    data.malloc ((size_t) length + 1);

    if (data == nullptr)
        return SegmentResult::failed;

    std::memset (data.get(), 0xFF, (size_t) length + 1);

    bool readWhole = false;

    {
        // The file is opened for each segment and closed again at once; a
        // short read fails the segment below, before anything of it is sent.
        juce::FileInputStream in (package.file);

        if (in.failedToOpen())
            return SegmentResult::failed;

        if (in.setPosition ((juce::int64) fileOffset))
            readWhole = readFully (in, data.get(), length);
    }

    if (package.announcement.enabled[index] != 1)
        return SegmentResult::skipped;

    // The package was checked once, at start-up, and the file may have been
    // replaced, cut short or damaged since. Only bytes whose checksum is the
    // one checked (and announced in the start report) may go out: otherwise
    // nothing of this segment is sent, not even its request, and the transfer
    // fails as it does when a segment cannot be sent.
    if (! readWhole || packageChecksum (data.get(), (int) length) != package.announcement.checksums[index])
        return SegmentResult::failed;

    const int segmentNumber = index + 1;
    Reports::buildSegment (report, segmentNumber);
    link.write (report);

    TransferLink::Answer answer;

    if (! link.waitForAnswer (timings.replyTimeoutMs, answer))
        return SegmentResult::failed;

    // A controller that does not want this segment skips it; that is no failure.
    if (answer.code != Reports::proceedAck)
        return SegmentResult::skipped;

    return sendSlices (index, data.get(), length) ? SegmentResult::sent : SegmentResult::failed;
}

bool TransferProtocol::sendSlices (int index, const std::uint8_t* data, std::uint32_t length)
{
    const std::uint32_t slices = Reports::sliceCount (length);

    for (std::uint32_t j = 0; j < slices; ++j)
    {
        link.setProgress (link.reportedPercent() / 100.0);

        Reports::buildSlice (report, index + 1, data, length, j);
        link.write (report);

        TransferLink::Answer answer;

        if (! link.waitForAnswer (timings.sliceReplyTimeoutMs, answer))
            return false;

        const bool last = (j == slices - 1);
        const bool accepted = last ? (answer.code == Reports::segmentEndAck || answer.code == Reports::segmentEndAltAck)
                                   : answer.code == Reports::proceedAck;

        if (! accepted)
            return false;

        link.setReportedPercent ((double) answer.percent);
    }

    return true;
}

bool TransferProtocol::finish()
{
    Reports::buildFinish (report);

    // A controller that never stops answering "not finished" would otherwise
    // hold the Updating screen, which has no button, for ever.
    const double firstPoll = juce::Time::getMillisecondCounterHiRes();

    for (;;)
    {
        link.write (report);

        TransferLink::Answer answer;

        if (! link.waitForAnswer (timings.replyTimeoutMs, answer))
            return false;

        const bool done = (answer.code == Reports::finishDone);

        if (! done && answer.code != Reports::finishPending)
            return false;

        link.setProgress (answer.percent / 100.0);
        link.pause (timings.pollPauseMs);

        if (done)
            return true;

        if (juce::Time::getMillisecondCounterHiRes() - firstPoll >= timings.finishLimitMs)
            return false;
    }
}
}
