/*
 * Carries the controller's latest answer from the message thread to the worker. take and
 * emptyAndWake change the bytes and set wakePending under the shared lock, then notify.
 * waitForWake blocks on that same lock, through the Lockable adapter, until wakePending is set,
 * then clears it and reads the first two bytes.
 */
#include "app/ControllerAnswer.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace kmx
{
namespace
{
    // The condition variable waits on stateLock itself.
    struct Lockable
    {
        juce::CriticalSection& section;
        void lock() { section.enter(); }
        void unlock() { section.exit(); }
    };
}

void ControllerAnswer::take (const std::uint8_t* report, int length, bool wake)
{
    const juce::ScopedLock sl (lock);
    // length is clamped to 0..256: 300 copies 256 bytes, and a negative length copies none.
    std::memcpy (bytes.data(), report, (size_t) std::clamp (length, 0, (int) bytes.size()));

    if (wake)
    {
        wakePending = true;
        woken.notify_all();
    }
}

void ControllerAnswer::emptyAndWake()
{
    const juce::ScopedLock sl (lock);
    bytes.fill (0);
    wakePending = true;
    woken.notify_all();
}

void ControllerAnswer::dropWake()
{
    const juce::ScopedLock sl (lock);
    wakePending = false;
}

bool ControllerAnswer::waitForWake (int timeoutMs, std::uint8_t& code, std::uint8_t& percent)
{
    Lockable lockable { lock };
    std::unique_lock<Lockable> held (lockable);
    const auto pending = [this] { return wakePending; };

    if (timeoutMs < 0)
        woken.wait (held, pending);
    else if (! woken.wait_for (held, std::chrono::milliseconds (timeoutMs), pending))
        return false;

    // Clearing it here makes each wake end exactly one wait.
    wakePending = false;
    code = bytes[0];
    percent = bytes[1];
    return true;
}

ControllerAnswer::Bytes ControllerAnswer::getBytes() const
{
    const juce::ScopedLock sl (lock);
    return bytes;
}

bool ControllerAnswer::isWakePending() const
{
    const juce::ScopedLock sl (lock);
    return wakePending;
}
}
