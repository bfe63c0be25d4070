#pragma once

// What the emulated controller's tests share: a package as the controller
// sees it, the reports the program would write for it, and a fixture that
// starts the emulator through the HID_* calls and exchanges reports with it.

#include <gtest/gtest.h>

#include "EmulatorControl.h"
#include "SinkRecorder.h"
#include "hidgate.h"

#include <array>
#include <cstdint>
#include <vector>

namespace emu = hidgate_emulator;

namespace emulatortest
{
using Report = std::array<std::uint8_t, 64>;

// A package as the controller sees it: eight segments, each with its
// bytes, write flag and announced checksum.
struct Package
{
    int version = 123;
    std::vector<std::uint8_t> data[8];
    bool enabled[8] {};
    std::uint16_t checksum[8] {};

    void set (int index, size_t length, bool write)
    {
        data[index].resize (length);
        for (size_t i = 0; i < length; ++i)
            data[index][i] = (std::uint8_t) (i * 7 + index * 31 + 1);
        enabled[index] = write;
        checksum[index] = emu::crc16 (data[index].data(), data[index].size());
    }

    std::uint32_t size() const
    {
        std::uint32_t n = 0;
        for (const auto& d : data)
            n += (std::uint32_t) d.size();
        return n;
    }
};

inline Report startReport (const Package& p)
{
    Report r {};
    r[0] = 0xF0;
    r[2] = (std::uint8_t) ((p.version >> 4) & 0xFF);
    r[3] = (std::uint8_t) ((p.version << 4) & 0xFF);
    const auto size = p.size();
    r[4] = (std::uint8_t) size;
    r[5] = (std::uint8_t) (size >> 8);
    r[6] = (std::uint8_t) (size >> 16);

    for (int i = 0; i < 8; ++i)
    {
        auto* e = &r[(size_t) (7 + 6 * i)];
        const auto length = (std::uint32_t) p.data[i].size();
        e[0] = (std::uint8_t) ((i + 1) | (p.enabled[i] ? 0x80 : 0));
        e[1] = (std::uint8_t) length;
        e[2] = (std::uint8_t) (length >> 8);
        e[3] = (std::uint8_t) (length >> 16);
        e[4] = (std::uint8_t) p.checksum[i];
        e[5] = (std::uint8_t) (p.checksum[i] >> 8);
    }

    return r;
}

inline Report segmentReport (int number)
{
    Report r {};
    r[0] = 0xF1;
    r[1] = (std::uint8_t) number;
    return r;
}

inline std::vector<Report> sliceReports (int number, const std::vector<std::uint8_t>& data)
{
    std::vector<Report> slices;

    for (size_t offset = 0; offset < data.size(); offset += 62)
    {
        Report r;
        r.fill (0xFF);
        r[0] = 0xF3;
        r[1] = (std::uint8_t) number;
        for (size_t i = 0; i < 62 && offset + i < data.size(); ++i)
            r[2 + i] = data[offset + i];
        slices.push_back (r);
    }

    return slices;
}

inline Report finishReport()
{
    Report r {};
    r[0] = 0xF2;
    return r;
}

// Each test starts with the emulator as a fresh process has it (one
// controller, answering at once) and started, its messages posted to
// `sink`.
class EmulatorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        emu::reset();
        emu::setAnswerDelay (0);
        HID_Initialize (nullptr);
        HID_SetCallback (sink.window(), testInput, testArrival, testRemoval);
        HID_Start();
    }

    void TearDown() override
    {
        HID_Stop();
        HID_SetCallback (nullptr, 0, 0, 0);
        HID_Finalize();
        emu::reset();
    }

    using AnswerBuffer = unsigned char[256];

    // Writes one report and reads the answer into `buffer`; the answer's
    // length, 0 if none came.
    int exchangeInto (const Report& report, int device, AnswerBuffer& buffer)
    {
        const auto before = sink.countOf (testInput);
        EXPECT_NE (HID_Write (device, report.data(), 64), 0);

        if (! emu::waitUntilIdle() || sink.countOf (testInput) == before)
            return 0;

        int length = 256;
        HID_Input (device, buffer, &length);
        return length;
    }

    // Writes one report and returns the answer, or an empty vector if
    // none came.
    std::vector<std::uint8_t> exchange (const Report& report, int device = 1)
    {
        AnswerBuffer buffer {};
        const int length = exchangeInto (report, device, buffer);
        return std::vector<std::uint8_t> (buffer, buffer + length);
    }

    // The answer's code, 0 if no answer came. (Read from the buffer, not
    // through a vector: GCC 12 warns falsely about a vector freed here.)
    std::uint8_t code (const Report& report, int device = 1)
    {
        AnswerBuffer buffer {};
        return exchangeInto (report, device, buffer) > 0 ? buffer[0] : 0;
    }

    // Runs the whole transfer; returns the answer codes in order.
    std::vector<std::uint8_t> transfer (const Package& p, std::vector<int>* figures = nullptr)
    {
        std::vector<std::uint8_t> codes;
        auto take = [&] (const Report& r) {
            const auto a = exchange (r);
            codes.push_back (a.empty() ? 0 : a[0]);
            if (figures != nullptr && a.size() > 1 && (r[0] == 0xF3 || r[0] == 0xF2))
                figures->push_back (a[1]);
            return codes.back();
        };

        if (take (startReport (p)) != 0xF8)
            return codes;

        for (int i = 0; i < 8; ++i)
        {
            if (! p.enabled[i] || take (segmentReport (i + 1)) != 0xF9)
                continue;

            for (const auto& s : sliceReports (i + 1, p.data[i]))
                take (s);
        }

        for (int poll = 0; poll < 10 && take (finishReport()) == 0xF7; ++poll) {}
        return codes;
    }

    SinkRecorder sink;
};
}
