#include <gtest/gtest.h>

#include "app/UpdateSession.h"
#include "package/PackageBesideExecutable.h"
#include "support/MessageLoop.h"

using namespace kmx;

namespace
{
ScreenState otherThan (ScreenState s) { return s == ScreenState::Ready ? ScreenState::NotRecognized : ScreenState::Ready; }
}

// The session reads the package beside its executable, and a bad one freezes
// every screen after the language screen.
TEST (SessionPackageBesideExecutable, FreezesAfterTheLanguageScreenOnlyWithABadPackage)
{
    testsupport::forEachPackageBesideExecutable ([] (bool valid) {
        UpdateSession session;
        testsupport::expectLoadedBesideExecutable (session.getPackage(), valid);

        // The language screen works whatever the package.
        ASSERT_EQ (session.getState(), ScreenState::SelectLanguage);
        session.okPressed();
        const auto afterLanguage = session.getState();
        ASSERT_NE (afterLanguage, ScreenState::SelectLanguage);

        // Later requests, direct or posted, change nothing with a bad package.
        const auto other = otherThan (afterLanguage);
        session.setState (other);
        EXPECT_EQ (session.getState(), valid ? other : afterLanguage);

        session.requestState (afterLanguage);
        testsupport::pumpMessages (50);
        EXPECT_EQ (session.getState(), afterLanguage);

        session.requestState (other);
        testsupport::pumpMessages (50);
        EXPECT_EQ (session.getState(), valid ? other : afterLanguage);
    });
}
