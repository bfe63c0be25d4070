#pragma once

// How the end-to-end tests drive the real program: its window found by its
// title, clicked through xdotool, each screen read back as the window's
// pixels and compared with the program's own drawing of the expected screen.
// Shared by the runs against the emulated controller and those against
// controllers at the kernel's interface (tests/hidraw).
#include <gtest/gtest.h>

#include "ProgramFolder.h"
#include "ScreenCheck.h"
#include "support/ProgramRunner.h"
#include "support/ScreenStateNames.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

namespace e2e
{
class EndToEndFixture : public ::testing::Test
{
protected:
    using ProgramRunner = testsupport::ProgramRunner;
    using ScreenState = kmx::ScreenState;
    static constexpr auto SelectLanguage = kmx::ScreenState::SelectLanguage;
    static constexpr auto Ready = kmx::ScreenState::Ready;
    static constexpr auto Updating = kmx::ScreenState::Updating;
    void SetUp() override
    {
        // The language the program picks follows the locale: English by
        // default, or the one the run names for its locale.
        ::setenv ("LC_ALL", testsupport::programLocale().toRawUTF8(), 1);

        screens = std::make_unique<ExpectedScreens>();
        screens->useLanguage (kmx::languageAt (testsupport::expectedLanguage()).value_or (kmx::Language::English));

        // Against a Windows build, where the fonts and their engine are
        // Windows' own, its own drawing of the screens may be asked for.
        if (auto* drawer = std::getenv ("KMX_TEST_SCREEN_DRAWER"); drawer != nullptr && *drawer != 0)
            screens->useDrawer (juce::File (drawer), ProgramFolder::runsFolder().getChildFile ("expected-screens"));
    }

    void TearDown() override
    {
        // Show what the programs printed, so that a sanitizer report or a
        // toolkit check from the real program fails the test too.
        // A debug build of the toolkit also prints an X error for each
        // window-manager atom this bare X server lacks; those are left out.
        for (auto& log : logs)
        {
            juce::StringArray lines;
            log.readLines (lines);
            lines.removeEmptyStrings();

            for (int i = lines.size(); --i >= 0;)
                if (lines[i].startsWith ("ERROR: X returned BadAtom"))
                    lines.remove (i);

            if (! lines.isEmpty())
                std::cout << "--- " << log.getFullPathName() << "\n"
                          << lines.joinIntoString ("\n") << std::endl;
        }
    }

    static juce::String runName()
    {
        return ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    bool start (ProgramRunner& program, const ProgramFolder& folder)
    {
        auto log = folder.file ("program.log");
        logs.add (log);
        return program.start (folder.executable(), log);
    }

    // Waits for the window and reads its size: the window's pixels, and
    // the program's own layout size at the display's scale.
    ::Window openWindow (ProgramRunner& program)
    {
        const auto w = program.waitForWindow (screens->title(), 30000);

        if (w != 0 && testsupport::windowSize (program.display(), w, windowWidth, windowHeight))
        {
            width = juce::roundToInt ((float) windowWidth / scale);
            height = juce::roundToInt ((float) windowHeight / scale);
        }

        return w;
    }

    // A place in the layout, in the window's pixels.
    juce::Point<int> onWindow (juce::Point<int> p) const { return (p.toFloat() * scale).roundToInt(); }

    // The bar and a pixel around it, in the window's pixels.
    juce::Rectangle<int> barOnWindow() const
    {
        return (barBounds (width, height).toFloat() * scale).getSmallestIntegerContainer().expanded (1);
    }

    // Why no window showed. A program that ends at once has met the
    // one-instance lock: another copy runs somewhere on this machine
    // (another test run, or one started by hand, on any display).
    juce::String noWindow (ProgramRunner& program) const
    {
        if (! program.isRunning())
            return "the program ended without a window: is another KMXUpdateProgram running on this machine?";

        return "no window titled " + screens->title();
    }

    // Polls the window until it shows the expected screen.
    ::testing::AssertionResult waitForScreen (ProgramRunner& program, ::Window w, const char* name,
                                              ScreenState state, bool packageValid, int timeoutMs,
                                              juce::Rectangle<int> ignore = {})
    {
        const auto expected = screens->render (state, packageValid, width, height, scale);
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        juce::Image actual;
        Comparison c;

        for (;;)
        {
            actual = testsupport::captureWindow (program.display(), w);
            c = compare (actual, expected, ignore);

            if (isMatch (c))
                return ::testing::AssertionSuccess();

            if (juce::Time::getMillisecondCounter() > end || ! program.isRunning())
                break;

            juce::Thread::sleep (50);
        }

        return ::testing::AssertionFailure()
            << saveMismatch (ProgramFolder::runsFolder().getChildFile (runName()), name, actual, expected, c)
            << (program.isRunning() ? "" : " (the program has ended)");
    }

    juce::Point<int> rightButton() const { return onWindow ({ width - 120 + 50, height - 40 + 10 }); }
    juce::Point<int> leftButton() const { return onWindow ({ width - 230 + 50, height - 40 + 10 }); }

    // A click as a person makes it; the pointer then leaves the window so
    // that no button is left in its hovered look for the next picture.
    static bool click (::Window w, juce::Point<int> at)
    {
        const bool clicked = testsupport::clickInWindow (w, at.x, at.y);
        return testsupport::movePointerAway() && clicked;
    }

    // Clicks and waits until the screen it was made on has gone. Under
    // Wine on a busy machine a window that has only just mapped can drop
    // a click: there, while the same screen still shows, the click is
    // made again, as a person would, and the output says so.
    ::testing::AssertionResult clickAway (ProgramRunner& program, ::Window w, juce::Point<int> at,
                                          ScreenState from, bool packageValid)
    {
        const auto before = screens->render (from, packageValid, width, height, scale);

        for (int attempt = 0; attempt < testsupport::clickAttempts(); ++attempt)
        {
            if (attempt > 0)
                testsupport::reportRetry ("the screen did not change after a click at " + at.toString(), attempt);

            if (! click (w, at))
                return ::testing::AssertionFailure() << "xdotool could not click";

            const auto end = juce::Time::getMillisecondCounter() + 5000;

            do
            {
                if (! program.isRunning() || ! isMatch (compare (testsupport::captureWindow (program.display(), w), before)))
                    return ::testing::AssertionSuccess();

                juce::Thread::sleep (50);
            } while (juce::Time::getMillisecondCounter() < end);
        }

        return ::testing::AssertionFailure() << testsupport::clickAttempts() << " click(s) left the screen as it was";
    }

    // What does not depend on the language, the fonts or the scale runs
    // once against the Windows build: in its English runs, which set
    // KMX_E2E_ONCE. Against this build it always runs.
    static bool oncePerBuild()
    {
        return ! ProgramFolder::programBuild().hasFileExtension ("exe") || std::getenv ("KMX_E2E_ONCE") != nullptr;
    }

    static ::testing::AssertionResult exitsWithZero (ProgramRunner& program)
    {
        int exitCode = -1;

        if (! program.waitForExit (20000, exitCode))
            return ::testing::AssertionFailure() << "the program did not end";

        if (exitCode != 0)
            return ::testing::AssertionFailure() << "the program ended with " << exitCode;

        return ::testing::AssertionSuccess();
    }

    // Language screen, OK, Ready with both versions, Start.
    void startUpdate (ProgramRunner& program, ::Window w)
    {
        ASSERT_TRUE (waitForScreen (program, w, "SelectLanguage", SelectLanguage, true, 10000));
        ASSERT_TRUE (clickAway (program, w, rightButton(), SelectLanguage, true));
        ASSERT_TRUE (waitForScreen (program, w, "Ready", Ready, true, 10000));
        ASSERT_TRUE (clickAway (program, w, rightButton(), Ready, true));
    }

    // Watches the Updating screen until it gives way; returns the bar
    // fills seen while it showed.
    juce::Array<double> watchUpdating (ProgramRunner& program, ::Window w, int timeoutMs)
    {
        const auto bar = barOnWindow();
        const auto updating = screens->render (Updating, true, width, height, scale);
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        juce::Array<double> fills;
        bool seen = false;

        while (juce::Time::getMillisecondCounter() < end && program.isRunning())
        {
            const auto actual = testsupport::captureWindow (program.display(), w);

            if (isMatch (compare (actual, updating, bar)))
            {
                seen = true;
                fills.add (barFill (actual, barBounds (width, height), scale));
            }
            else if (seen)
            {
                break;
            }

            juce::Thread::sleep (40);
        }

        return fills;
    }

    // The emulator's record of the bytes it took equals the package's
    // segments that are marked to be written, and it finished.
    static void expectReceivedEqualsPackage (const ProgramFolder& folder)
    {
        const auto package = readSegments (folder.file ("KMX-Q7_UP.upd"));
        ASSERT_TRUE (package.valid);

        for (int i = 0; i < 8; ++i)
        {
            juce::MemoryBlock received;
            folder.file ("received-segment-" + juce::String (i + 1) + ".bin").loadFileAsData (received);
            // Compared by hand: MemoryBlock's own comparison hands a null
            // pointer to memcmp for empty blocks.
            const bool same = received.getSize() == package.data[i].getSize()
                           && (received.isEmpty()
                               || std::memcmp (received.getData(), package.data[i].getData(), received.getSize()) == 0);
            EXPECT_TRUE (same)
                << "segment " << (i + 1) << ": received " << received.getSize()
                << " bytes, the package holds " << package.data[i].getSize()
                << (package.enabled[i] ? "" : " (not to be written)");
        }

        EXPECT_TRUE (folder.file ("received-start.txt").loadFileAsString().contains ("finished 1"));
    }

    std::unique_ptr<ExpectedScreens> screens;
    juce::Array<juce::File> logs;
    const float scale = testsupport::displayScale();
    int windowWidth = 0, windowHeight = 0;   // the window's pixels
    int width = 0, height = 0;               // the program's layout
};
}
