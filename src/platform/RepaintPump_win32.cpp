/*
 * On Windows, checks once whether the program runs under Wine. Only there does it run a timer that
 * flushes every window's pending repaints and turn off the drop shadow of the windows handed to
 * prepareWindow.
 */
#include "platform/RepaintPump.h"

#include <memory>

#include <windows.h>

namespace kmx
{
namespace
{
    bool runningUnderWine()
    {
        // Wine's ntdll exports its version; Windows' does not.
        const auto ntdll = GetModuleHandleA ("ntdll.dll");
        return ntdll != nullptr && GetProcAddress (ntdll, "wine_get_version") != nullptr;
    }

    class RepaintTimer final : public juce::Timer
    {
    public:
        void timerCallback() override
        {
            // getPeer may return null, which is checked, so a peer that has gone away is skipped.
            for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
                if (auto* peer = juce::ComponentPeer::getPeer (i))
                    peer->performAnyPendingRepaintsNow();
        }
    };

    // Once a display frame: what waiting for the vertical blank would give.
    constexpr int repaintsPerSecond = 60;

    std::unique_ptr<RepaintTimer> pump;
}

bool repaintPumpNeeded()
{
    // The Wine check runs only once; every later call returns the stored answer.
    static const bool needed = runningUnderWine();
    return needed;
}

void startRepaintPump()
{
    // A second start while the pump is running does nothing.
    if (pump != nullptr || ! repaintPumpNeeded())
        return;

    pump = std::make_unique<RepaintTimer>();
    pump->startTimerHz (repaintsPerSecond);
}

void stopRepaintPump()
{
    // Destroying the timer stops it. The call does nothing when no pump was started.
    pump.reset();
}

void prepareWindow (juce::TopLevelWindow& window)
{
    if (repaintPumpNeeded())
        window.setDropShadowEnabled (false);
}
}
