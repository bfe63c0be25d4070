#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <functional>

#include "package/CraftedPackage.h"
#include "package/PackageChecksum.h"
#include "package/PackageLoad.h"

// The program reads its package from the folder of its own executable. A test
// that uses these cases puts one beside its test executable, so it lives in an
// executable of its own, in a folder of its own, and runs as one test: nothing
// else may touch that file meanwhile.
namespace testsupport
{
// The good package of the cases: version 1.10.
inline CraftedPackage goodPackageBesideExecutable()
{
    auto good = CraftedPackage::valid();
    good.versionDigits = "110";
    return good;
}

// For each case (missing, only in the working directory, a wrong checksum,
// version 000, truncated, a directory in its place, good), puts it in place
// and calls `check` with whether it is a valid package; the working
// directory is restored and the files removed after each.
inline void forEachPackageBesideExecutable (const std::function<void (bool valid)>& check)
{
    const auto besideMe = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                              .getSiblingFile ("KMX-Q7_UP.upd");

    const auto removeBesideMe = [besideMe] {
        if (besideMe.isDirectory())
            besideMe.deleteRecursively();
        else
            besideMe.deleteFile();
    };
    const auto writeBesideMe = [besideMe] (const std::vector<std::uint8_t>& bytes) {
        ASSERT_TRUE (besideMe.replaceWithData (bytes.data(), bytes.size()));
    };

    const auto good = goodPackageBesideExecutable();

    auto badChecksum = good;
    badChecksum.records[4].storedChecksum = 0x1234;

    auto versionZero = good;
    versionZero.versionDigits = "000";

    auto truncated = good.bytes();
    truncated.resize (truncated.size() / 2);

    juce::TemporaryFile otherFolderName;
    const auto otherFolder = otherFolderName.getFile();
    ASSERT_TRUE (otherFolder.createDirectory());
    const auto previousDirectory = juce::File::getCurrentWorkingDirectory();

    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        bool valid;
    };

    const Case cases[] = {
        { "missing", [] {}, false },
        { "only in the working directory", [&] {
             const auto bytes = good.bytes();
             otherFolder.getChildFile ("KMX-Q7_UP.upd").replaceWithData (bytes.data(), bytes.size());
             otherFolder.setAsCurrentWorkingDirectory();
         },
          false },
        { "wrong checksum", [&] { writeBesideMe (badChecksum.bytes()); }, false },
        { "version 000", [&] { writeBesideMe (versionZero.bytes()); }, false },
        { "truncated", [&] { writeBesideMe (truncated); }, false },
        { "directory", [&] { besideMe.createDirectory(); }, false },
        { "good", [&] { writeBesideMe (good.bytes()); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        removeBesideMe();
        c.arrange();
        check (c.valid);
        previousDirectory.setAsCurrentWorkingDirectory();
    }

    removeBesideMe();
    otherFolder.deleteRecursively();
}

// What was loaded is the good package, field by field, or nothing.
inline void expectLoadedBesideExecutable (const kmx::LoadedPackage& package, bool valid)
{
    const auto good = goodPackageBesideExecutable();

    EXPECT_EQ (package.valid, valid);
    EXPECT_EQ (package.version, valid ? 110 : -1);
    EXPECT_EQ (package.size, valid ? (int) good.dataTotal() : 0);

    if (valid)
    {
        for (int i = 0; i < 8; ++i)
        {
            const auto& r = good.records[i];
            EXPECT_EQ (package.segments[i].length, r.data.size()) << i;
            EXPECT_EQ (package.segments[i].checksum, kmx::packageChecksum (r.data.data(), (int) r.data.size())) << i;
            EXPECT_EQ (package.segments[i].enabled, r.flag == 'Y') << i;
        }
    }
}
}
