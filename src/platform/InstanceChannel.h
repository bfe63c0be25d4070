#pragma once

#include <juce_core/juce_core.h>
#include <functional>
#include <memory>

namespace kmx
{
// Carries a later start of the program to the running instance of the same
// user.
//
// Where the toolkit already delivers its own message to the running instance
// (Windows), listen() returns null and notifyRunningInstance() does nothing.
class InstanceChannel
{
public:
    using Callback = std::function<void (const juce::String& commandLine)>;

    virtual ~InstanceChannel() = default;

    // Starts listening for later starts of the application by the same user.
    // Starts that connect from now on are kept, even before the message loop
    // runs; the callback runs on the message thread. Null when this system
    // needs no channel, or when the user's channel is taken already (by a
    // running instance, or by another user's process).
    static std::unique_ptr<InstanceChannel> listen (const juce::String& applicationName, Callback callback);

    // Called by a later start: hands its command line to the running instance
    // of the same user. Returns whether one took it.
    static bool notifyRunningInstance (const juce::String& applicationName, const juce::String& commandLine);
};
}
