// The real program, as a person uses it: started from a folder holding it,
// the emulated controller and (or not) the update package; its window found
// by its title; clicked through xdotool; each screen read back as the
// window's pixels and compared with the program's own drawing of the
// expected screen.
#include <gtest/gtest.h>

#include "ProgramFolder.h"
#include "ScreenCheck.h"
#include "support/ProgramRunner.h"
#include "support/ScreenStateNames.h"

#include <cstdlib>
#include <cstring>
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
    // Records what the emulator took, in files beside the program.
    const juce::String recordLines = "record_segments received-segment-\n"
                                     "record_start received-start.txt\n";

    class EndToEnd : public ::testing::Test
    {
    protected:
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
                    std::cout << "--- " << log.getFullPathName() << "\n" << lines.joinIntoString ("\n") << std::endl;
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
        juce::Point<int> leftButton() const  { return onWindow ({ width - 230 + 50, height - 40 + 10 }); }

        // A click as a person makes it; the pointer then leaves the window so
        // that no button is left in its hovered look for the next picture.
        static bool click (::Window w, juce::Point<int> at)
        {
            const bool clicked = testsupport::clickInWindow (w, at.x, at.y);
            return testsupport::movePointerAway() && clicked;
        }

        // Clicks and waits until the screen it was made on has gone. A
        // window that has only just mapped may not take a click yet (under
        // Wine on a busy machine it can drop one): while the same screen
        // still shows, the click is made again, as a person would.
        ::testing::AssertionResult clickAway (ProgramRunner& program, ::Window w, juce::Point<int> at,
                                              ScreenState from, bool packageValid)
        {
            const auto before = screens->render (from, packageValid, width, height, scale);

            for (int attempt = 0; attempt < 3; ++attempt)
            {
                if (! click (w, at))
                    return ::testing::AssertionFailure() << "xdotool could not click";

                const auto end = juce::Time::getMillisecondCounter() + 5000;

                do
                {
                    if (! program.isRunning() || ! isMatch (compare (testsupport::captureWindow (program.display(), w), before)))
                        return ::testing::AssertionSuccess();

                    juce::Thread::sleep (50);
                }
                while (juce::Time::getMillisecondCounter() < end);
            }

            return ::testing::AssertionFailure() << "three clicks left the screen as it was";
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

TEST_F (EndToEnd, WholeUpdateWithTheMouse)
{
    ProgramFolder folder (runName(), true, recordLines);
    ASSERT_TRUE (folder.isReady());

    ProgramRunner program;
    ASSERT_NE (program.display(), nullptr);
    ASSERT_TRUE (start (program, folder));
    const auto w = openWindow (program);
    ASSERT_NE (w, 0u) << noWindow (program);

    startUpdate (program, w);
    if (HasFatalFailure()) return;

    // The bar shows and fills while the slices go out.
    const auto fills = watchUpdating (program, w, 60000);
    ASSERT_FALSE (fills.isEmpty()) << "the Updating screen never showed";
    EXPECT_GT (fills.getLast(), fills.getFirst()) << "the bar did not move";

    ASSERT_TRUE (waitForScreen (program, w, "Complete", Complete, true, 60000));
    ASSERT_TRUE (clickAway (program, w, rightButton(), Complete, true));
    EXPECT_TRUE (exitsWithZero (program));

    expectReceivedEqualsPackage (folder);
}

TEST_F (EndToEnd, ControllerRemovedDuringTheSlicesEndsOnFailed)
{
    // Segment 2 has over a thousand slices; the controller goes at the 500th.
    ProgramFolder folder (runName(), true, recordLines + "fault slice 2 500 remove\n");
    ASSERT_TRUE (folder.isReady());

    ProgramRunner program;
    ASSERT_TRUE (start (program, folder));
    const auto w = openWindow (program);
    ASSERT_NE (w, 0u) << noWindow (program);

    startUpdate (program, w);
    if (HasFatalFailure()) return;

    ASSERT_TRUE (waitForScreen (program, w, "Failed", Failed, true, 60000));
    ASSERT_TRUE (clickAway (program, w, rightButton(), Failed, true));
    EXPECT_TRUE (exitsWithZero (program));

    EXPECT_TRUE (folder.file ("received-start.txt").loadFileAsString().contains ("finished 0"));
}

TEST_F (EndToEnd, MissingPackageShowsThePackageError)
{
    ProgramFolder folder (runName(), false, {});
    ASSERT_TRUE (folder.isReady());

    ProgramRunner program;
    ASSERT_TRUE (start (program, folder));
    const auto w = openWindow (program);
    ASSERT_NE (w, 0u) << noWindow (program);

    ASSERT_TRUE (waitForScreen (program, w, "SelectLanguage", SelectLanguage, false, 10000));
    ASSERT_TRUE (clickAway (program, w, rightButton(), SelectLanguage, false));
    ASSERT_TRUE (waitForScreen (program, w, "PackageError", Ready, false, 10000));
    ASSERT_TRUE (clickAway (program, w, rightButton(), Ready, false));
    EXPECT_TRUE (exitsWithZero (program));
}

TEST_F (EndToEnd, NoControllerThenOneArrivesWithoutAClick)
{
    // No controller at first; one in update mode is plugged in when the test
    // has seen the NotRecognized screen (the emulator waits for the file).
    ProgramFolder folder (runName(), true, "no_devices\nwhen plug-now plug 14 105\n");
    ASSERT_TRUE (folder.isReady());

    ProgramRunner program;
    ASSERT_TRUE (start (program, folder));
    const auto w = openWindow (program);
    ASSERT_NE (w, 0u) << noWindow (program);

    ASSERT_TRUE (waitForScreen (program, w, "SelectLanguage", SelectLanguage, true, 10000));
    ASSERT_TRUE (clickAway (program, w, rightButton(), SelectLanguage, true));
    ASSERT_TRUE (waitForScreen (program, w, "NotRecognized", NotRecognized, true, 10000));
    ASSERT_TRUE (folder.file ("plug-now").create());
    ASSERT_TRUE (waitForScreen (program, w, "ReadyAfterArrival", Ready, true, 30000));

    ASSERT_TRUE (clickAway (program, w, leftButton(), Ready, true));   // Close
    EXPECT_TRUE (exitsWithZero (program));
}

TEST_F (EndToEnd, SecondStartDuringTheUpdateExitsAndTheFirstCompletes)
{
    // The controller holds its answer to one slice until the test has made
    // the second start, so the first is still updating when the second ends
    // (well inside the program's 10 s wait for an answer).
    ProgramFolder folder (runName(), true, recordLines + "fault slice 2 10 until second-start-done\n");
    ASSERT_TRUE (folder.isReady());

    ProgramRunner first;
    ASSERT_TRUE (start (first, folder));
    const auto w = openWindow (first);
    ASSERT_NE (w, 0u) << noWindow (first);

    startUpdate (first, w);
    if (HasFatalFailure()) return;
    ASSERT_TRUE (waitForScreen (first, w, "Updating", Updating, true, 10000, barOnWindow()));

    // A second copy of the program, from a folder of its own, so that its
    // emulator could not touch the first one's records.
    ProgramFolder secondFolder (runName() + "-second", true, {});
    ASSERT_TRUE (secondFolder.isReady());
    ProgramRunner second;
    ASSERT_TRUE (start (second, secondFolder));
    EXPECT_TRUE (exitsWithZero (second));
    ASSERT_TRUE (first.isRunning());
    EXPECT_TRUE (waitForScreen (first, w, "StillUpdating", Updating, true, 0, barOnWindow()));
    EXPECT_FALSE (folder.file ("received-start.txt").loadFileAsString().contains ("finished 1"))
        << "the transfer ended before the second start did";
    ASSERT_TRUE (folder.file ("second-start-done").create());

    ASSERT_TRUE (waitForScreen (first, w, "Complete", Complete, true, 60000));
    ASSERT_TRUE (clickAway (first, w, rightButton(), Complete, true));
    EXPECT_TRUE (exitsWithZero (first));

    expectReceivedEqualsPackage (folder);
}

namespace
{
    // The same program by keyboard alone: the window is given the keyboard
    // focus and keys are typed into it, as a person without a mouse works.
    class EndToEndByKeyboard : public EndToEnd
    {
    protected:
        // Types the keys and waits until the screen they were typed on has
        // gone. A single key is typed again while the same screen still shows
        // (a window that has only just mapped may not take it yet).
        ::testing::AssertionResult typeAway (ProgramRunner& program, ::Window w, const juce::StringArray& keys,
                                             ScreenState from, bool packageValid)
        {
            const auto before = screens->render (from, packageValid, width, height, scale);
            const int attempts = keys.size() == 1 ? 3 : 1;

            for (int attempt = 0; attempt < attempts; ++attempt)
            {
                if (! testsupport::typeKeys (w, keys))
                    return ::testing::AssertionFailure() << "xdotool could not type";

                const auto end = juce::Time::getMillisecondCounter() + 5000;

                do
                {
                    if (! program.isRunning() || ! isMatch (compare (testsupport::captureWindow (program.display(), w), before)))
                        return ::testing::AssertionSuccess();

                    juce::Thread::sleep (50);
                }
                while (juce::Time::getMillisecondCounter() < end);
            }

            return ::testing::AssertionFailure() << keys.joinIntoString (" ") << " left the screen as it was";
        }

        // The language selector and a pixel around it, in the window's pixels
        // (it sits where the bar does on the Updating screen).
        juce::Rectangle<int> selectorOnWindow() const
        {
            return (barBounds (width, height).toFloat() * scale).getSmallestIntegerContainer().expanded (1);
        }

        // Waits until the window's title is another language's and its screen
        // that language's, the selector (which shows the focus) left out.
        ::testing::AssertionResult waitForOtherLanguage (ProgramRunner& program, ::Window w, kmx::Language than,
                                                         kmx::Language& shown)
        {
            const auto end = juce::Time::getMillisecondCounter() + 10000;

            do
            {
                for (auto language : kmx::allLanguages)
                {
                    if (language == than)
                        continue;

                    screens->useLanguage (language);

                    if (testsupport::findWindowByName (program.display(), screens->title()) == w
                         && isMatch (compare (testsupport::captureWindow (program.display(), w),
                                              screens->render (SelectLanguage, true, width, height, scale),
                                              selectorOnWindow())))
                    {
                        shown = language;
                        return ::testing::AssertionSuccess();
                    }
                }

                juce::Thread::sleep (100);
            }
            while (juce::Time::getMillisecondCounter() < end);

            screens->useLanguage (than);
            const auto expected = screens->render (SelectLanguage, true, width, height, scale);
            const auto actual = testsupport::captureWindow (program.display(), w);
            return ::testing::AssertionFailure() << "the window shows no other language's language screen: "
                << saveMismatch (ProgramFolder::runsFolder().getChildFile (runName()), "OtherLanguage", actual, expected,
                                 compare (actual, expected, selectorOnWindow()));
        }
    };
}

TEST_F (EndToEndByKeyboard, WholeUpdateWithReturnAlone)
{
    ProgramFolder folder (runName(), true, recordLines);
    ASSERT_TRUE (folder.isReady());

    ProgramRunner program;
    ASSERT_NE (program.display(), nullptr);
    ASSERT_TRUE (start (program, folder));
    const auto w = openWindow (program);
    ASSERT_NE (w, 0u) << noWindow (program);

    // Each screen as a mouse user sees it: the button the focus starts on
    // shows no mark.
    ASSERT_TRUE (waitForScreen (program, w, "SelectLanguage", SelectLanguage, true, 10000));
    ASSERT_TRUE (typeAway (program, w, { "Return" }, SelectLanguage, true));
    ASSERT_TRUE (waitForScreen (program, w, "Ready", Ready, true, 10000));
    ASSERT_TRUE (typeAway (program, w, { "Return" }, Ready, true));

    // Escape does nothing while the firmware goes out.
    ASSERT_TRUE (waitForScreen (program, w, "Updating", Updating, true, 10000, barOnWindow()));
    ASSERT_TRUE (testsupport::typeKeys (w, { "Escape" }));

    ASSERT_TRUE (waitForScreen (program, w, "Complete", Complete, true, 60000));
    ASSERT_TRUE (typeAway (program, w, { "Return" }, Complete, true));
    EXPECT_TRUE (exitsWithZero (program));

    expectReceivedEqualsPackage (folder);
}

TEST_F (EndToEndByKeyboard, EscapeOrShiftTabThenReturnCancels)
{
    const juce::StringArray ways[] = { { "Escape" }, { "shift+Tab", "Return" } };

    for (auto& keys : ways)
    {
        SCOPED_TRACE (keys.joinIntoString (" "));
        ProgramFolder folder (runName() + "-" + juce::String (&keys - ways), true, {});
        ASSERT_TRUE (folder.isReady());

        ProgramRunner program;
        ASSERT_TRUE (start (program, folder));
        const auto w = openWindow (program);
        ASSERT_NE (w, 0u) << noWindow (program);

        ASSERT_TRUE (waitForScreen (program, w, "SelectLanguage", SelectLanguage, true, 10000));
        ASSERT_TRUE (typeAway (program, w, keys, SelectLanguage, true));
        EXPECT_TRUE (exitsWithZero (program));
    }
}

TEST_F (EndToEndByKeyboard, ArrowKeysOnTheSelectorChangeTheLanguage)
{
    ProgramFolder folder (runName(), true, {});
    ASSERT_TRUE (folder.isReady());

    // On Linux the program offers the languages of the locales `locale -a`
    // lists, here often none but C: a stand-in for that command, first on
    // the program's PATH, lists French and German too. (Windows lists its
    // own locales; Wine lists many.)
    const auto tools = folder.file ("tools");
    ASSERT_TRUE (tools.createDirectory());
    ASSERT_TRUE (tools.getChildFile ("locale").replaceWithText ("#!/bin/sh\nprintf 'C.utf8\\nfr_FR.utf8\\nde_DE.utf8\\n'\n", false, false, "\n"));
    ASSERT_TRUE (tools.getChildFile ("locale").setExecutePermission (true));
    const juce::String path (std::getenv ("PATH") != nullptr ? std::getenv ("PATH") : "/usr/bin:/bin");
    ::setenv ("PATH", (tools.getFullPathName() + ":" + path).toRawUTF8(), 1);

    ProgramRunner program;
    const bool started = start (program, folder);
    ::setenv ("PATH", path.toRawUTF8(), 1);
    ASSERT_TRUE (started);
    const auto w = openWindow (program);
    ASSERT_NE (w, 0u) << noWindow (program);
    const auto first = kmx::languageAt (testsupport::expectedLanguage()).value_or (kmx::Language::English);

    ASSERT_TRUE (waitForScreen (program, w, "SelectLanguage", SelectLanguage, true, 10000));

    // Tab goes round from OK to the selector, which then shows the focus mark:
    // the screen differs, but only there.
    ASSERT_TRUE (typeAway (program, w, { "Tab" }, SelectLanguage, true));
    ASSERT_TRUE (waitForScreen (program, w, "SelectorFocused", SelectLanguage, true, 5000, selectorOnWindow()));

    kmx::Language next = first;
    ASSERT_TRUE (testsupport::typeKeys (w, { "Down" }));
    ASSERT_TRUE (waitForOtherLanguage (program, w, first, next));

    screens->useLanguage (first);
    ASSERT_TRUE (testsupport::typeKeys (w, { "Up" }));
    ASSERT_TRUE (waitForScreen (program, w, "BackToTheFirst", SelectLanguage, true, 10000, selectorOnWindow()));
    EXPECT_EQ (testsupport::findWindowByName (program.display(), screens->title()), w);

    // Escape still cancels with the selector focused.
    ASSERT_TRUE (typeAway (program, w, { "Escape" }, SelectLanguage, true));
    EXPECT_TRUE (exitsWithZero (program));
}
