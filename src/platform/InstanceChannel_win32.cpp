#include "platform/InstanceChannel.h"

namespace kmx
{
// The toolkit's own single-instance message reaches anotherInstanceStarted here.
std::unique_ptr<InstanceChannel> InstanceChannel::listen (const juce::String&, Callback)
{
    return {};
}

bool InstanceChannel::notifyRunningInstance (const juce::String&, const juce::String&)
{
    return false;
}
}
