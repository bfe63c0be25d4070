// The real program, as a person uses it: started from a folder holding it,
// the emulated controller and (or not) the update package; its window found
// by its title; clicked through xdotool; each screen read back as the
// window's pixels and compared with the program's own drawing of the
// expected screen.
#include "EndToEndFixture.h"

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

class EndToEnd : public EndToEndFixture
{};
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

TEST_F (EndToEnd, ControllerRemovedDuringTheSlicesEndsOnFailedAndTheNextStartCompletes)
{
    // Segment 2 has over a thousand slices; the controller goes at the 500th.
    ProgramFolder folder (runName(), true, recordLines + "fault slice 2 500 remove\n");
    ASSERT_TRUE (folder.isReady());

    {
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

    // The way back the Failed screen tells of: the controller restarted in
    // update mode, the program started again. It completes, and the
    // controller holds the whole firmware. Against the Windows build this
    // half runs once, not again in every setting (see oncePerBuild).
    if (! oncePerBuild())
        return;

    for (const auto& f : folder.folder().findChildFiles (juce::File::findFiles, false, "received-*"))
        ASSERT_TRUE (f.deleteFile());

    ASSERT_TRUE (folder.file ("hidgate-scenario.txt").replaceWithText (recordLines));

    ProgramRunner again;
    ASSERT_TRUE (start (again, folder));
    const auto w = openWindow (again);
    ASSERT_NE (w, 0u) << noWindow (again);

    startUpdate (again, w);
    if (HasFatalFailure()) return;

    ASSERT_TRUE (waitForScreen (again, w, "Complete", Complete, true, 60000));
    ASSERT_TRUE (clickAway (again, w, rightButton(), Complete, true));
    EXPECT_TRUE (exitsWithZero (again));

    expectReceivedEqualsPackage (folder);
}

TEST_F (EndToEnd, TheSessionsEndWaitsForTheTransferThenEndsTheProgram)
{
    // Windows asks every window whether the session may end; Wine's wineboot
    // asks the same, and exits 1 when a window refused. Only the Windows build
    // answers that question; the Windows stage runs this in its English run
    // alone and leaves it out of the others by name.
    if (! ProgramFolder::programBuild().hasFileExtension ("exe"))
        GTEST_SKIP() << "the session's end is asked of the Windows build alone";

    const auto endSession = [] {
        juce::ChildProcess wineboot;

        if (! wineboot.start (juce::StringArray { "wineboot", "--end-session" }, 0) || ! wineboot.waitForProcessToFinish (60000))
            return -1;

        return (int) wineboot.getExitCode();
    };

    // The controller holds its answer to one slice until the test has asked.
    ProgramFolder folder (runName(), true, recordLines + "fault slice 2 10 until session-end-asked\n");
    ASSERT_TRUE (folder.isReady());

    ProgramRunner program;
    ASSERT_TRUE (start (program, folder));
    const auto w = openWindow (program);
    ASSERT_NE (w, 0u) << noWindow (program);

    startUpdate (program, w);
    if (HasFatalFailure()) return;
    ASSERT_TRUE (waitForScreen (program, w, "Updating", Updating, true, 10000, barOnWindow()));

    EXPECT_EQ (endSession(), 1) << "the session was let end while the controller was being written";
    ASSERT_TRUE (program.isRunning());
    EXPECT_TRUE (waitForScreen (program, w, "StillUpdating", Updating, true, 0, barOnWindow()));
    ASSERT_TRUE (folder.file ("session-end-asked").create());

    ASSERT_TRUE (waitForScreen (program, w, "Complete", Complete, true, 60000));
    expectReceivedEqualsPackage (folder);

    // Once the transfer has ended, the session's end ends the program.
    EXPECT_EQ (endSession(), 0);
    EXPECT_TRUE (exitsWithZero (program));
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
            } while (juce::Time::getMillisecondCounter() < end);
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
        } while (juce::Time::getMillisecondCounter() < end);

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
