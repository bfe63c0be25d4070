// The program as a user meets it after `cmake --install`: started by name
// through its link on the PATH, from a folder of the user's own. Whatever lies
// in that folder, the update package the program offers is the one beside its
// executable.
#include <gtest/gtest.h>

#include "ProgramFolder.h"
#include "ScreenCheck.h"
#include "package/PackageLayout.h"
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
// Runs a command to its end; its output goes into `output`.
bool run (const juce::StringArray& command, juce::String& output)
{
    juce::ChildProcess process;

    if (! process.start (command))
        return false;

    output = process.readAllProcessOutput();
    return process.waitForProcessToFinish (120000) && process.getExitCode() == 0;
}

// The link in <prefix>/bin that leads to the installed program (the
// emulator build installs under another name than the real one).
juce::File programLinkIn (const juce::File& binFolder)
{
    for (const auto& entry : juce::RangedDirectoryIterator (binFolder, false, "*", juce::File::findFiles))
        if (entry.getFile().isSymbolicLink()
            && entry.getFile().getLinkedTarget().getFileName() == "KMXUpdateProgram")
            return entry.getFile();

    return {};
}

// The sample package with another version in its header; the records and
// their checksums stay valid.
bool writeWithVersion (const juce::File& target, const char* threeDigits)
{
    juce::MemoryBlock bytes;

    if (! ProgramFolder::samplePackage().loadFileAsData (bytes) || bytes.getSize() < PackageLayout::headerSize)
        return false;

    bytes.copyFrom (threeDigits, PackageLayout::versionOffset, 3);
    return target.replaceWithData (bytes.getData(), bytes.getSize());
}

// Polls the window until it shows the expected screen (device 1.05,
// package 1.10); saves the pictures when it never does.
::testing::AssertionResult showsScreen (ProgramRunner& program, ::Window w, ExpectedScreens& screens,
                                        ScreenState state, const juce::File& folder, const char* name)
{
    int width = 0, height = 0;
    testsupport::windowSize (program.display(), w, width, height);
    const auto expected = screens.render (state, true, width, height);
    const auto end = juce::Time::getMillisecondCounter() + 10000u;
    juce::Image actual;
    Comparison c;

    do
    {
        actual = testsupport::captureWindow (program.display(), w);
        c = compare (actual, expected);

        if (isMatch (c))
            return ::testing::AssertionSuccess();

        juce::Thread::sleep (50);
    } while (juce::Time::getMillisecondCounter() < end && program.isRunning());

    return ::testing::AssertionFailure() << saveMismatch (folder, name, actual, expected, c);
}
}

TEST (InstalledProgram, StartedByNameFromAnotherFolderOffersThePackageBesideIt)
{
    // Linux only in meaning: the Windows build is not installed this way, and
    // under Wine there is no link on a PATH to start it through.
    if (ProgramFolder::programBuild().hasFileExtension ("exe"))
        GTEST_SKIP() << "installing and starting through a link on the PATH is about the Linux program";

    ::setenv ("LC_ALL", "C.UTF-8", 1);

    const auto base = ProgramFolder::runsFolder().getChildFile ("InstalledProgram");
    const auto prefix = base.getChildFile ("prefix");
    const auto downloads = base.getChildFile ("Downloads");
    base.deleteRecursively();
    ASSERT_TRUE (downloads.createDirectory());

    juce::String output;
    ASSERT_TRUE (run ({ KMX_CMAKE_COMMAND, "--install", KMX_BUILD_TREE, "--prefix", prefix.getFullPathName() }, output))
        << output;

    const auto link = programLinkIn (prefix.getChildFile ("bin"));
    ASSERT_TRUE (link.exists()) << "no link to the program in " << prefix.getChildFile ("bin").getFullPathName();
    const auto installed = link.getLinkedTarget();

    // A real-program tree installs neither the emulated controller nor a
    // package: put them where whoever installs it would.
    if (juce::String (KMX_HIDGATE_KIND) != "emulator")
    {
        const auto hidgate = ProgramFolder::hidgateBuild();
        ASSERT_TRUE (hidgate.copyFileTo (installed.getSiblingFile (hidgate.getFileName())));
        ASSERT_TRUE (ProgramFolder::samplePackage().copyFileTo (installed.getSiblingFile ("KMX-Q7_UP.upd")));
    }

    ASSERT_TRUE (installed.getSiblingFile ("KMX-Q7_UP.upd").existsAsFile());
    // Another valid package, version 1.42, in the folder the user starts from.
    ASSERT_TRUE (writeWithVersion (downloads.getChildFile ("KMX-Q7_UP.upd"), "142"));

    // What a shell does for `cd ~/Downloads && kmxupdateprogram`: the program
    // gets its bare name as argv[0] and that folder as its working directory.
    const auto launcher = base.getChildFile ("start-by-name.sh");
    ASSERT_TRUE (launcher.replaceWithText ("#!/bin/sh\n"
                                           "cd '"
                                               + downloads.getFullPathName() + "' || exit 97\n"
                                                                               "PATH='"
                                               + link.getParentDirectory().getFullPathName() + "':\"$PATH\"\n"
                                                                                               "exec "
                                               + link.getFileName() + "\n",
                                           false, false, "\n"));
    ASSERT_TRUE (launcher.setExecutePermission (true));

    ExpectedScreens screens;
    ProgramRunner program;
    ASSERT_NE (program.display(), nullptr);
    ASSERT_TRUE (program.start (launcher, base.getChildFile ("program.log")));

    const auto w = program.waitForWindow (screens.title(), 15000);
    ASSERT_NE (w, 0u) << (program.isRunning() ? "no window" : "the program ended without a window")
                      << ": " << base.getChildFile ("program.log").loadFileAsString();

    ASSERT_TRUE (showsScreen (program, w, screens, SelectLanguage, base, "SelectLanguage"));
    int width = 0, height = 0;
    testsupport::windowSize (program.display(), w, width, height);
    ASSERT_TRUE (testsupport::clickInWindow (w, width - 70, height - 30));   // OK
    ASSERT_TRUE (testsupport::movePointerAway());

    // Ready with "Ver. 1.10", the package beside the program, not 1.42.
    ASSERT_TRUE (showsScreen (program, w, screens, Ready, base, "Ready"));

    ASSERT_TRUE (testsupport::clickInWindow (w, width - 180, height - 30));   // Close
    int exitCode = -1;
    ASSERT_TRUE (program.waitForExit (20000, exitCode));
    EXPECT_EQ (exitCode, 0);

    // What the program printed, so that a sanitizer report fails the test
    // too (less the X errors a debug toolkit prints on a bare X server).
    juce::StringArray lines;
    base.getChildFile ("program.log").readLines (lines);
    lines.removeEmptyStrings();

    for (const auto& line : lines)
        if (! line.startsWith ("ERROR: X returned BadAtom"))
            std::cout << line << std::endl;
}
