#pragma once

// What the tests of the program over controllers at the kernel's interface
// share: the end-to-end fixture with the bed's devices unplugged after each
// test, and the check of what a device received against the package.
#include "EndToEndFixture.h"
#include "TestbedControl.h"

namespace hidraw
{
// Whether the device's segments are the package's: every segment marked
// to be written, byte for byte, and nothing else, and the transfer finished.
inline ::testing::AssertionResult holdsWholePackage (const juce::String& device, const juce::File& package)
{
    if (! testbed::command ("sync"))
        return ::testing::AssertionFailure() << "the bed did not write its records";

    const auto segments = e2e::readSegments (package);
    if (! segments.valid)
        return ::testing::AssertionFailure() << package.getFullPathName() << " cannot be read";

    const auto folder = testbed::deviceFolder (device);

    for (int i = 0; i < 8; ++i)
    {
        juce::MemoryBlock received;
        const auto file = folder.getChildFile ("segment-" + juce::String (i + 1) + ".bin");
        file.loadFileAsData (received);
        const auto& expected = segments.data[i];
        const bool same = received.getSize() == expected.getSize()
                       && (received.isEmpty() || std::memcmp (received.getData(), expected.getData(), received.getSize()) == 0);

        if (! same)
            return ::testing::AssertionFailure() << device << " segment " << (i + 1) << ": received "
                                                 << received.getSize() << " bytes, the package holds "
                                                 << expected.getSize() << (segments.enabled[i] ? "" : " (not to be written)");
    }

    if (! folder.getChildFile ("start.txt").loadFileAsString().contains ("finished 1"))
        return ::testing::AssertionFailure() << device << " was not told the transfer finished";

    return ::testing::AssertionSuccess();
}

class OverHidraw : public e2e::EndToEndFixture
{
protected:
    using ProgramFolder = e2e::ProgramFolder;
    static constexpr auto NotRecognized = kmx::ScreenState::NotRecognized;
    static constexpr auto Complete = kmx::ScreenState::Complete;
    static constexpr auto Failed = kmx::ScreenState::Failed;

    void SetUp() override
    {
        EndToEndFixture::SetUp();
        ASSERT_TRUE (hidraw::testbed::isPresent()) << "run under kmx-hidbed (ctest does)";
    }

    void TearDown() override
    {
        EXPECT_TRUE (hidraw::testbed::command ("unplug all"));
        EndToEndFixture::TearDown();
    }

    // A scenario file for one device, in the run's folder.
    static juce::String scenario (const ProgramFolder& folder, const juce::String& text)
    {
        const auto f = folder.file ("device-scenario.txt");
        f.replaceWithText (text);
        return f.getFullPathName();
    }

    // Starts the program from the folder and waits for its window.
    ::Window startProgram (ProgramRunner& program, const ProgramFolder& folder)
    {
        if (! start (program, folder))
            return 0;

        return openWindow (program);
    }

    // From Updating to the end, which must be one of Complete and Failed;
    // the last screen is clicked away and the program must end well.
    // Returns the screen it ended on (SelectLanguage when neither showed).
    ScreenState finish (ProgramRunner& program, ::Window w)
    {
        const auto complete = screens->render (Complete, true, width, height, scale);
        const auto failed = screens->render (Failed, true, width, height, scale);
        const auto end = juce::Time::getMillisecondCounter() + 90000;

        while (juce::Time::getMillisecondCounter() < end && program.isRunning())
        {
            const auto actual = testsupport::captureWindow (program.display(), w);
            const auto state = e2e::isMatch (e2e::compare (actual, complete)) ? Complete
                             : e2e::isMatch (e2e::compare (actual, failed))   ? Failed
                                                                              : SelectLanguage;

            if (state != SelectLanguage)
            {
                EXPECT_TRUE (clickAway (program, w, rightButton(), state, true));
                EXPECT_TRUE (exitsWithZero (program));
                return state;
            }

            juce::Thread::sleep (50);
        }

        ADD_FAILURE() << (program.isRunning() ? "neither Complete nor Failed showed" : "the program ended on its own");
        return SelectLanguage;
    }

    // Every report the program wrote to the device was one whole report.
    static void expectOnlyWholeReports (const juce::String& device)
    {
        EXPECT_EQ (hidraw::testbed::reportCount (device, "odd_writes"), 0) << device;
    }
};
}
