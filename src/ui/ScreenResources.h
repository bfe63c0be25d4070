#pragma once

#include <juce_core/juce_core.h>

namespace kmx
{
// The process-wide text table (TxtLoader) and image store (ImageLoader) that
// every screen view draws from, held through juce::SharedResourcePointer,
// which counts its holders: the first holder creates both (keeping a table or
// store made before it), the last one to go deletes both. That count is their
// one owner: each ScreenView holds one, so a view that goes never takes them
// from another that still shows. Code that holds no view (tests, tools) may
// create and delete them itself while no view lives. Message thread only.
struct ScreenResources
{
    ScreenResources();
    ~ScreenResources();

    JUCE_DECLARE_NON_COPYABLE (ScreenResources)
};

using SharedScreenResources = juce::SharedResourcePointer<ScreenResources>;
}
