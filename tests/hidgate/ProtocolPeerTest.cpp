// The emulated controller's side of a transfer (ProtocolPeer): its answer to
// each report, what it refuses, and the faults that replace an answer.

#include "EmulatorFixture.h"

#include <functional>
#include <limits>

using namespace emulatortest;
using ProtocolPeer = EmulatorFixture;

// Segment sizes are picked so each slice rule shows: 62 bytes fill one slice, 63 need a second
// slice holding one byte, 0 bytes get a segment request but no slice, a disabled segment is never
// requested, and 1000 bytes need many slices.
TEST_F (ProtocolPeer, TakesAWholeTransferAndChecksEverySegment)
{
    // One slice exactly, two slices with one byte in the last, an empty
    // enabled segment, a disabled one, and a long one.
    Package p;
    p.set (0, 62, true);
    p.set (1, 63, true);
    p.set (2, 0, true);
    p.set (3, 100, false);
    p.set (4, 1000, true);

    std::vector<int> figures;
    // transfer returns the first byte of every answer in order, and fills figures with one entry
    // per slice answer and per finish poll.
    const auto codes = transfer (p, &figures);

    const std::vector<std::uint8_t> expected {
        0xF8,
        0xF9, 0xFE,         // segment 1
        0xF9, 0xF9, 0xFE,   // segment 2
        0xF9,               // segment 3, nothing to send
        0xF9
    };   // segment 5 ...
    ASSERT_GE (codes.size(), expected.size());
    EXPECT_TRUE (std::equal (expected.begin(), expected.end(), codes.begin()));

    // Slices hold 62 bytes, so this rounds up: (1000 + 61) / 62 = 17, which is 16 full slices and
    // a last one of 8 bytes.
    const size_t slices5 = (1000 + 61) / 62;
    // The 8 fixed codes, 17 slice answers and 4 finish polls make 29 codes.
    ASSERT_EQ (codes.size(), expected.size() + slices5 + 4);
    for (size_t j = 0; j + 1 < slices5; ++j)
        EXPECT_EQ (codes[expected.size() + j], 0xF9) << "slice " << j;
    EXPECT_EQ (codes[expected.size() + slices5 - 1], 0xFE);

    // Three "still writing" answers, then done.
    const std::vector<std::uint8_t> finish (codes.end() - 4, codes.end());
    EXPECT_EQ (finish, (std::vector<std::uint8_t> { 0xF7, 0xF7, 0xF7, 0xFC }));

    // Slice figures: bytes received over the enabled total, never falling.
    const int enabledTotal = 62 + 63 + 0 + 1000;
    // Starts and segment requests add no figure, so the count is 1 + 2 + 17 slice answers + 4
    // polls = 24.
    ASSERT_EQ (figures.size(), 1 + 2 + slices5 + 4);
    // Integer division: 62 * 100 / 1125 = 5.
    EXPECT_EQ (figures[0], 62 * 100 / enabledTotal);
    // After both slices of segment 2, 62 + 63 = 125 bytes are in, and 12500 / 1125 = 11.
    EXPECT_EQ (figures[2], 125 * 100 / enabledTotal);
    // The figure for the last slice of segment 5 comes at size - 5 and must reach exactly 100.
    EXPECT_EQ (figures[figures.size() - 5], 100);
    // The four finish figures are left out because they start over below 100.
    EXPECT_TRUE (std::is_sorted (figures.begin(), figures.end() - 4));
    EXPECT_LT (figures[figures.size() - 4], figures[figures.size() - 3]);
    EXPECT_EQ (figures.back(), 100);

    const auto got = emu::received();
    EXPECT_TRUE (got.start.received);
    EXPECT_EQ (got.start.version, 123);
    EXPECT_EQ (got.start.size, p.size());
    // A disabled segment still has its length announced in the start report.
    EXPECT_FALSE (got.start.segments[3].enabled);
    EXPECT_EQ (got.start.segments[3].length, 100u);

    // Index 3 is skipped because the disabled segment receives no data.
    for (int i : { 0, 1, 2, 4 })
    {
        EXPECT_EQ (got.segmentData[i], p.data[i]) << "segment " << i + 1;
        EXPECT_TRUE (got.segmentVerified[i]) << "segment " << i + 1;
    }

    EXPECT_TRUE (got.segmentData[3].empty());
    // Three "still writing" polls and the final one make four.
    EXPECT_EQ (got.finishPolls, 4);
    EXPECT_TRUE (got.finished);

    // Every report both ways, in order.
    ASSERT_EQ (got.transcript.size(), 2 * codes.size());
    // The first entry is the start report going out (code 0xF0), and the second is the 0xF8 answer
    // coming back.
    EXPECT_TRUE (got.transcript[0].toDevice);
    EXPECT_EQ (got.transcript[0].bytes[0], 0xF0);
    EXPECT_FALSE (got.transcript[1].toDevice);
    EXPECT_EQ (got.transcript[1].bytes[0], 0xF8);
}

TEST_F (ProtocolPeer, StartReportBytesDecodeToVersionAndSize)
{
    Package p;
    p.version = 123;
    p.set (0, 515, true);
    const auto r = startReport (p);
    // The raw bytes are pinned first, so any change to the encoding fails here before the decoded
    // values are checked.
    ASSERT_EQ ((std::vector<int> { r[2], r[3], r[4], r[5], r[6] }), (std::vector<int> { 0x07, 0xB0, 0x03, 0x02, 0x00 }));

    EXPECT_EQ (code (r), 0xF8);
    EXPECT_EQ (emu::received().start.version, 123);
    EXPECT_EQ (emu::received().start.size, 515u);
}

TEST_F (ProtocolPeer, RefusesWhatAControllerWouldNotAccept)
{
    struct Case
    {
        const char* what;
        // make runs before the start report is built, so a change it makes to the package reaches
        // the announcement.
        std::function<void (Package&, std::vector<Report>&)> make;
    };

    const std::vector<Case> cases {
        { "checksum differs from the announced one", [] (Package& p, std::vector<Report>& out) { p.checksum[0] ^= 0x0101; out = sliceReports (1, p.data[0]); } },
        { "padding past the end is not 0xFF", [] (Package& p, std::vector<Report>& out) { out = sliceReports (1, p.data[0]); out.back()[63] = 0x00; } },
        { "slice for a segment that is not open", [] (Package& p, std::vector<Report>& out) { out = sliceReports (2, p.data[0]); } },
        { "request for a segment announced as not written", [] (Package&, std::vector<Report>& out) { out = { segmentReport (3) }; } },
        { "segment number out of range", [] (Package&, std::vector<Report>& out) { out = { segmentReport (9) }; } },
        { "unknown report code", [] (Package&, std::vector<Report>& out) { Report r {}; r[0] = 0x42; out = { r }; } },
    };

    for (const auto& c : cases)
    {
        // The emulator is reset for each case so no segment state or refusal carries over.
        emu::reset();
        emu::setAnswerDelay (0);

        Package p;
        p.set (0, 70, true);
        // The disabled segment 3 exists only so the "announced as not written" case has something
        // to ask for.
        p.set (2, 10, false);
        std::vector<Report> reports;
        // In the checksum case the altered checksum is announced, while the slices carry the real
        // data, so the two disagree.
        c.make (p, reports);

        ASSERT_EQ (code (startReport (p)), 0xF8) << c.what;
        // Slice cases open segment 1 first, so the only wrong thing left is what the case changed.
        const bool slices = reports.front()[0] == 0xF3;
        if (slices)
            ASSERT_EQ (code (segmentReport (1)), 0xF9) << c.what;

        std::uint8_t last = 0;
        // Only the last answer matters, since earlier slices in a case may be accepted.
        for (const auto& r : reports)
            last = code (r);

        EXPECT_EQ (last, emu::refusedCode) << c.what;
        // No case may leave segment 1 marked as verified.
        EXPECT_FALSE (emu::received().segmentVerified[0]) << c.what;
    }
}

TEST_F (ProtocolPeer, FinishBeforeAnyStartIsRefused)
{
    EXPECT_EQ (code (finishReport()), emu::refusedCode);
}

TEST_F (ProtocolPeer, FinishFigureHoldsForAnyCountOfPendingPolls)
{
    // With the largest int as the count of pending polls, the figure for one poll is 100 /
    // 2147483647 in integer terms, which comes out as 0.
    emu::setPendingFinishPolls (std::numeric_limits<int>::max());
    Package p;
    p.set (0, 10, true);
    ASSERT_EQ (code (startReport (p)), 0xF8);

    const auto answer = exchange (finishReport());
    ASSERT_EQ (answer.size(), 64u);
    EXPECT_EQ (answer[0], 0xF7);
    EXPECT_EQ (answer[1], 0);   // one poll out of two thousand million
}

TEST_F (ProtocolPeer, FaultsReplaceTheAnswerAtTheirStep)
{
    using S = emu::Step;
    using K = emu::FaultKind;

    struct Case
    {
        const char* what;
        emu::Fault fault;
        size_t at;          // index of the exchange that is hit
        int expectedCode;   // -1: no answer, -2: the device is removed
    };

    // Exchanges of the transfer below: 0 start, 1 segment 1, 2..4 its three
    // slices, 5.. finish polls.
    // clang-format off
    const std::vector<Case> cases {
        { "no answer to start",         { S::Start, 1, 0, K::NoAnswer },                      0, -1 },
        { "wrong code to start",        { S::Start, 1, 0, K::WrongCode, 0x00 },               0, 0x00 },
        { "wrong code to segment",      { S::SegmentRequest, 1, 0, K::WrongCode, 0xF8 },      1, 0xF8 },
        { "first slice unanswered",     { S::Slice, 1, 0, K::NoAnswer },                      2, -1 },
        { "middle slice wrong",         { S::Slice, 1, 1, K::WrongCode, 0xFE },               3, 0xFE },
        { "last slice wrong",           { S::Slice, 1, emu::lastSlice, K::WrongCode, 0xF9 },  4, 0xF9 },
        { "removal at the last slice",  { S::Slice, 1, emu::lastSlice, K::Removal },          4, -2 },
        { "second poll wrong",          { S::FinishPoll, 1, 1, K::WrongCode, 0xF1 },          6, 0xF1 },
        { "removal at the first poll",  { S::FinishPoll, 1, 0, K::Removal },                  5, -2 },
        { "delayed start answer",       { S::Start, 1, 0, K::Delay, 0, 20 },                  0, 0xF8 },
    };
    // clang-format on

    Package p;
    // 150 bytes give three slices of 62, 62 and 26 bytes, which is what the exchange numbering
    // above assumes.
    p.set (0, 150, true);

    std::vector<Report> reports { startReport (p), segmentReport (1) };
    for (const auto& s : sliceReports (1, p.data[0]))
        reports.push_back (s);
    // These four polls are exchanges 5 to 8.
    for (int i = 0; i < 4; ++i)
        reports.push_back (finishReport());

    for (const auto& c : cases)
    {
        emu::reset();
        emu::setAnswerDelay (0);
        emu::addFault (c.fault);
        // The sink is cleared so the removal count below comes from this case alone.
        sink.clear();

        // Exchanges are replayed only up to the one that is hit, and each earlier one must still
        // get an answer.
        for (size_t i = 0; i <= c.at; ++i)
        {
            const auto answer = exchange (reports[i]);

            if (i < c.at)
            {
                ASSERT_FALSE (answer.empty()) << c.what << ", exchange " << i;
                continue;
            }

            if (c.expectedCode == -1)
                EXPECT_TRUE (answer.empty()) << c.what;
            else if (c.expectedCode == -2)
            {
                // A removal gives no answer, posts exactly one removal message and leaves no
                // device attached.
                EXPECT_TRUE (answer.empty()) << c.what;
                EXPECT_EQ (sink.countOf (testRemoval), 1u) << c.what;
                EXPECT_TRUE (emu::attachedDevices().empty()) << c.what;
            }
            else
            {
                // The delay case expects 0xF8 because a slow answer is still an answer.
                ASSERT_FALSE (answer.empty()) << c.what;
                EXPECT_EQ (answer[0], c.expectedCode) << c.what;
            }
        }
    }
}
