// The program as a downloaded package installed it: started the way a person
// starts it (by name from another folder, or the installed .exe through Wine),
// its window found by its title and its screens compared with the program's
// own drawing. The package scripts install each artifact and name the program
// in KMX_INSTALLED_PROGRAM: a name looked up on PATH, or a path.
#include <gtest/gtest.h>

#include "ProgramFolder.h"
#include "ScreenCheck.h"
#include "support/ProgramRunner.h"
#include "support/ScreenStateNames.h"

#include <cstdlib>
#include <iostream>

using namespace kmx;

using namespace e2e;
using testsupport::ProgramRunner;

namespace
{
using kmx::ScreenState;

using namespace testsupport::states;
}

namespace
{
class PackagedProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv ("LC_ALL", "C.UTF-8", 1);
        const auto* program = std::getenv ("KMX_INSTALLED_PROGRAM");

        if (program == nullptr || *program == 0)
            GTEST_SKIP() << "KMX_INSTALLED_PROGRAM names no installed program";

        command = program;
        screens = std::make_unique<ExpectedScreens>();
        runDir = ProgramFolder::runsFolder().getChildFile (
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        runDir.deleteRecursively();
        ASSERT_TRUE (runDir.createDirectory());
    }

    void TearDown() override
    {
        const auto log = runDir.getChildFile ("program.log");

        if (log.getSize() > 0)
            std::cout << "--- " << log.getFullPathName() << "\n"
                      << log.loadFileAsString() << std::endl;
    }

    // Starts the program from a folder of its own, which holds nothing of
    // the installation: it has to find its hidgate and its update package
    // in its own folder, not in the working one. A small script changes
    // the folder and replaces itself with the program.
    bool start (ProgramRunner& program)
    {
        const auto elsewhere = runDir.getChildFile ("elsewhere");
        const auto launcher = runDir.getChildFile ("start.sh");
        const auto quoted = [] (const juce::String& s) { return "'" + s.replace ("'", "'\\''") + "'"; };
        const auto run = command.endsWithIgnoreCase (".exe") ? "wine " + quoted (command) : quoted (command);

        return elsewhere.createDirectory()
            && launcher.replaceWithText ("#!/bin/sh\ncd " + quoted (elsewhere.getFullPathName())
                                             + " || exit 97\nexec " + run + "\n",
                                         false, false, "\n")
            && launcher.setExecutePermission (true)
            && program.start (launcher, runDir.getChildFile ("program.log"));
    }

    ::Window openWindow (ProgramRunner& program)
    {
        const auto w = program.waitForWindow (screens->title(), 30000);

        if (w != 0)
            testsupport::windowSize (program.display(), w, width, height);

        return w;
    }

    ::testing::AssertionResult waitForScreen (ProgramRunner& program, ::Window w, const char* name,
                                              ScreenState state, int timeoutMs)
    {
        const auto expected = screens->render (state, true, width, height);
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        juce::Image actual;
        Comparison c;

        for (;;)
        {
            actual = testsupport::captureWindow (program.display(), w);
            c = compare (actual, expected);

            if (isMatch (c))
                return ::testing::AssertionSuccess();

            if (juce::Time::getMillisecondCounter() > end || ! program.isRunning())
                break;

            juce::Thread::sleep (50);
        }

        // A package error screen here mostly means the program looked for
        // its package in the working folder instead of its own.
        const auto packageError = screens->render (state, false, width, height);
        return ::testing::AssertionFailure()
            << saveMismatch (runDir, name, actual, expected, c)
            << (isMatch (compare (actual, packageError)) ? " (it shows the update-file error instead)" : "")
            << (program.isRunning() ? "" : " (the program has ended)");
    }

    // Language screen, OK, then the given screen with both versions.
    void languageThen (ProgramRunner& program, ::Window w, const char* name, ScreenState state)
    {
        ASSERT_TRUE (waitForScreen (program, w, "SelectLanguage", SelectLanguage, 20000));
        ASSERT_TRUE (testsupport::clickInWindow (w, width - 120 + 50, height - 40 + 10));
        ASSERT_TRUE (testsupport::movePointerAway());
        ASSERT_TRUE (waitForScreen (program, w, name, state, 20000));
    }

    juce::String command;
    std::unique_ptr<ExpectedScreens> screens;
    juce::File runDir;
    int width = 0, height = 0;
};
}

// The emulator edition brings its controller (1.05) and the sample package
// (1.10); Close on Ready ends the program normally.
TEST_F (PackagedProgram, ReachesReadyWithTheEmulatedController)
{
    ProgramRunner program;
    ASSERT_NE (program.display(), nullptr);
    ASSERT_TRUE (start (program));
    const auto w = openWindow (program);
    ASSERT_NE (w, 0u) << "no window titled " << screens->title()
                      << (program.isRunning() ? "" : " (the program ended)");

    languageThen (program, w, "Ready", Ready);
    if (HasFatalFailure()) return;

    ASSERT_TRUE (testsupport::clickInWindow (w, width - 230 + 50, height - 40 + 10));   // Close
    int exitCode = -1;
    ASSERT_TRUE (program.waitForExit (30000, exitCode)) << "the program did not end";
    EXPECT_EQ (exitCode, 0);
}

// The real edition, with the sample package copied where a user puts the real
// one: its hidgate finds no controller on this machine, so the package is
// read and the program waits for the controller.
TEST_F (PackagedProgram, RealEditionReadsThePackageAndWaitsForTheController)
{
    ProgramRunner program;
    ASSERT_NE (program.display(), nullptr);
    ASSERT_TRUE (start (program));
    const auto w = openWindow (program);
    ASSERT_NE (w, 0u) << "no window titled " << screens->title()
                      << (program.isRunning() ? "" : " (the program ended)");

    languageThen (program, w, "NotRecognized", NotRecognized);
}
