#pragma once

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

namespace hidraw
{
// The testbed this test program runs under (kmx-hidbed, README.md): its
// control lines, and what each of its devices received.
namespace testbed
{
    // Whether the program runs under the bed at all.
    bool isPresent();

    // Sends one control line and waits for the bed's reply; fails with
    // the bed's reason when it was not done.
    ::testing::AssertionResult command (const juce::String& line);

    // The folder of a device's records, written at "sync" and unplug.
    juce::File deviceFolder (const juce::String& name);

    // A count from the device's reports.txt ("written", "odd_writes",
    // "read", "dropped"); -1 when there is none. Syncs first.
    int reportCount (const juce::String& name, const juce::String& key);

    // The testbed's root (UMOCKDEV_DIR): its dev/ and sys/.
    juce::File root();
}

}
