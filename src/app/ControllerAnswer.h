#pragma once

#include <juce_core/juce_core.h>
#include <array>
#include <condition_variable>
#include <cstdint>

namespace kmx
{
// The controller's latest answer on its way from the message thread to the
// transfer worker. The message thread copies each input report in and
// wakes the worker (the session decides when); the worker waits for a
// wake and then reads the answer. A wake given while the worker is not
// waiting stays until its next wait, which then ends at once.
//
// Everything here is guarded by the session's stateLock, which it is
// given: the worker never reads half of one answer and half of the next.
class ControllerAnswer
{
public:
    using Bytes = std::array<std::uint8_t, 256>;

    explicit ControllerAnswer (juce::CriticalSection& stateLock) : lock (stateLock) {}

    // Message thread: the report's first `length` bytes replace the
    // answer's, the bytes after them keep their values; `wake` ends the
    // worker's wait.
    void take (const std::uint8_t* report, int length, bool wake);

    // Any thread: an answer of zeros, and the worker woken. Whatever step
    // it waits in rejects it.
    void emptyAndWake();

    // Before a worker starts: a wake left from before is dropped.
    void dropWake();

    // Worker: waits up to timeoutMs (below 0: without limit) for a wake,
    // takes it and reads byte 0 (the answer's code) and byte 1 (the
    // controller's completion figure). False when no wake came in time.
    bool waitForWake (int timeoutMs, std::uint8_t& code, std::uint8_t& percent);

    // What a test looks at: the bytes the worker would read, and whether
    // a wake is waiting for it.
    Bytes getBytes() const;
    bool isWakePending() const;

private:
    juce::CriticalSection& lock;
    std::condition_variable_any woken;
    Bytes bytes {};
    bool wakePending = false;

    JUCE_DECLARE_NON_COPYABLE (ControllerAnswer)
};
}
