/*
 * Runs TransferProtocol against a link that replays a scripted list of answers and records
 * everything written, shown and paused. This tests progress values, pauses and outcome notices in
 * their exact order. A fixture writes a crafted package to a temporary file and builds the
 * announcement from the same data, so the checksums match the file until a test rewrites it.
 */
#include <gtest/gtest.h>

#include "package/CraftedPackage.h"
#include "transfer/TransferProtocol.h"

#include <deque>
#include <optional>
#include <string>

using namespace kmx;

// The protocol against a scripted link: what the progress bar is given, and
// when, which the emulated controller cannot show step by step.
namespace
{
class ScriptedLink : public TransferLink
{
public:
    std::deque<std::optional<Answer>> answers;   // nullopt: no answer
    std::vector<std::vector<std::uint8_t>> written;
    std::vector<double> progressShown;
    std::vector<std::string> told;   // "updating", then "complete" or "failed"
    std::vector<int> pauses;
    double percent = 0.0;

    void write (const std::uint8_t* r) override { written.emplace_back (r, r + 64); }

    // The timeout is ignored. A scripted nullopt is consumed as a missing answer, and running past
    // the end of the script also counts as no answer.
    bool waitForAnswer (int, Answer& a) override
    {
        if (answers.empty() || ! answers.front().has_value())
        {
            if (! answers.empty())
                answers.pop_front();
            return false;
        }

        a = *answers.front();
        answers.pop_front();
        return true;
    }

    void updatingBegins() override { told.push_back ("updating"); }
    void transferEnded (TransferOutcome o) override { told.push_back (o == TransferOutcome::complete ? "complete" : "failed"); }
    void setProgress (double f) override { progressShown.push_back (f); }
    double reportedPercent() const override { return percent; }
    void setReportedPercent (double p) override { percent = p; }
    void pause (int ms) override { pauses.push_back (ms); }
};

struct Fixture
{
    // Checksums are computed here with packageChecksum from the crafted data, so they agree with
    // the file. A segment counts as enabled only when its flag is 'Y'.
    explicit Fixture (const CraftedPackage& crafted)
    {
        const auto bytes = crafted.bytes();
        file.getFile().replaceWithData (bytes.data(), bytes.size());
        package.file = file.getFile();
        package.announcement.version = 110;
        package.announcement.payloadSize = crafted.dataTotal();

        for (int i = 0; i < 8; ++i)
        {
            const auto& data = crafted.records[i].data;
            package.announcement.lengths[i] = (std::uint32_t) data.size();
            package.announcement.checksums[i] = packageChecksum (data.data(), (int) data.size());
            package.announcement.enabled[i] = crafted.records[i].flag == 'Y' ? 1 : 0;
        }
    }

    void run()
    {
        // Default timings cost nothing here, because the scripted link neither waits nor sleeps.
        TransferTimings t;
        TransferProtocol (link, package, t).run();
    }

    juce::TemporaryFile file;
    TransferPackage package;
    ScriptedLink link;
};

// Enables only records 2 and 5, which the protocol sends as segments 3 and 6, filled with 0x11 and
// 0x22.
CraftedPackage twoSegments (std::size_t first, std::size_t second)
{
    CraftedPackage p;

    for (auto& r : p.records)
        r.flag = 'N';

    p.records[2].flag = 'Y';
    p.records[2].data.assign (first, 0x11);
    p.records[5].flag = 'Y';
    p.records[5].data.assign (second, 0x22);
    return p;
}

// The percent defaults to 0, for answers whose figure the test does not care about.
TransferLink::Answer ans (std::uint8_t code, std::uint8_t percent = 0) { return { code, percent }; }
}

TEST (TransferProtocol, ProgressFollowsSliceAnswersAcrossSegmentsThenFinishAnswers)
{
    Fixture f (twoSegments (124, 62));   // two slices, then one
    f.link.percent = 37;                 // left from before: the worker does not reset it

    // Order: start answer, segment 3 request then two slice answers, segment 6 request then its
    // single slice answer, three pending finish answers (0xF7), and a final 0xFC.
    f.link.answers = { ans (0xF8),
                       ans (0xF9), ans (0xF9, 20), ans (0xFE, 40),
                       ans (0xF9), ans (0xFB, 60),
                       ans (0xF7, 70), ans (0xF7, 80), ans (0xF7, 90), ans (0xFC, 100) };
    f.run();

    const std::vector<double> expected { 0.0,          // at the start
                                         0.37, 0.20,   // before each slice of segment 3
                                         0.40,         // carried into segment 6
                                         0.70, 0.80, 0.90, 1.0 };
    // Before each slice the bar shows the last reported percent: 37 left over, then 20 from the
    // first slice answer, then 40 carried into segment 6. Finish answers show their own figure.
    EXPECT_EQ (f.link.progressShown, expected);
    // Finish answers leave the reported percent alone, so it holds the 60 from the last slice
    // answer.
    EXPECT_EQ (f.link.percent, 60.0);
    // Four pauses of 100 ms are expected, one for each of the four finish answers in this script.
    EXPECT_EQ (f.link.pauses, (std::vector<int> { 100, 100, 100, 100 }));
    EXPECT_EQ (f.link.told, (std::vector<std::string> { "updating", "complete" }));
    // Start, request and 2 slices for segment 3, request and 1 slice for segment 6, then 4 finish
    // polls: 10 reports.
    EXPECT_EQ (f.link.written.size(), 1u + 1 + 2 + 1 + 1 + 4);
}

TEST (TransferProtocol, SegmentsComeFromTheFileAtTheirOffsets)
{
    // Segment 0 is read at 72, segment 1 at 72 + 100 + 38, whether enabled or not.
    CraftedPackage p;
    for (auto& r : p.records)
        r.flag = 'N';

    p.records[0].data.assign (100, 0xAA);
    p.records[1].data.assign (50, 0xBB);
    p.records[1].data[0] = 0x01;
    p.records[1].data[49] = 0x02;
    p.records[1].flag = 'Y';

    Fixture f (p);
    // Only segment 2 is enabled, so the script needs only a start answer, one request answer, one
    // slice answer and one finish answer.
    f.link.answers = { ans (0xF8), ans (0xF9), ans (0xFE, 100), ans (0xFC, 100) };
    f.run();

    ASSERT_EQ (f.link.written.size(), 4u);
    // Index 2 is the slice, after the start report and the segment request.
    const auto& slice = f.link.written[2];
    EXPECT_EQ (slice[0], 0xF3);
    EXPECT_EQ (slice[1], 2);
    EXPECT_EQ (std::vector<std::uint8_t> (slice.begin() + 2, slice.begin() + 52), p.records[1].data);
    // 62 - 50 = 12 padding bytes of 0xFF.
    EXPECT_EQ (std::vector<std::uint8_t> (slice.begin() + 52, slice.end()), std::vector<std::uint8_t> (12, 0xFF));
}

TEST (TransferProtocol, AMissingFileFailsAfterTheStartAndStillFinishes)
{
    Fixture f (twoSegments (10, 10));
    // The announcement stays valid, but the file it points to does not exist.
    f.package.file = f.package.file.getSiblingFile ("no-such-package.upd");
    f.link.answers = { ans (0xF8), ans (0xFC, 100) };
    f.run();

    // Only the start report and one finish poll are written, with nothing for any segment.
    ASSERT_EQ (f.link.written.size(), 2u);
    EXPECT_EQ (f.link.written[1][0], 0xF2);
    EXPECT_EQ (f.link.told.back(), "failed");
}

TEST (TransferProtocol, AnEmptyPayloadSendsNothing)
{
    Fixture f (twoSegments (10, 10));
    // With a zero payload nothing is written, not even the start report, yet both notices still
    // arrive.
    f.package.announcement.payloadSize = 0;
    f.run();

    EXPECT_TRUE (f.link.written.empty());
    EXPECT_EQ (f.link.told, (std::vector<std::string> { "updating", "failed" }));
}

TEST (TransferProtocol, ASegmentThatNoLongerMatchesItsCheckIsNotSent)
{
    // Segment 3 goes out whole; segment 6 in the file is no longer what was
    // checked. Neither its request nor any of its slices goes out, and the
    // transfer finishes and fails as after any failed segment.
    Fixture f (twoSegments (124, 62));
    auto changed = twoSegments (124, 62);
    // One bit flipped in the last byte of segment 6 is enough to break its stored checksum.
    changed.records[5].data[61] ^= 0x01;
    const auto bytes = changed.bytes();
    ASSERT_TRUE (f.package.file.replaceWithData (bytes.data(), bytes.size()));

    // No answer is scripted for segment 6's request because that request never goes out; the 0xFC
    // answers the one finish poll.
    f.link.answers = { ans (0xF8), ans (0xF9), ans (0xF9, 20), ans (0xFE, 40), ans (0xFC, 100) };
    f.run();

    std::vector<std::pair<int, int>> sent;   // code and segment number of each report
    for (const auto& r : f.link.written)
        sent.emplace_back (r[0], r[1]);

    EXPECT_EQ (sent, (std::vector<std::pair<int, int>> { { 0xF0, 0 }, { 0xF1, 3 }, { 0xF3, 3 }, { 0xF3, 3 }, { 0xF2, 0 } }));
    EXPECT_EQ (f.link.told, (std::vector<std::string> { "updating", "failed" }));
}
