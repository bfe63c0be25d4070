#include <gtest/gtest.h>

#include "app/MainComponent.h"
#include "support/FakeConnection.h"
#include "support/MessageLoop.h"
#include "text/TxtLoader.h"

using namespace kmx;

// The window's content over its session: the buttons and the selector reach
// the session and the text table, and each state the session takes is built
// on screen at once. The component lives inside a parent, as in the window:
// every screen build sets the parent's name, which tells whether a rebuild
// happened.
namespace
{
using kmx::ScreenState;

// A valid package (none is read from disk) and a controller through a fake.
std::unique_ptr<kmx::UpdateSession> sessionWithAValidPackage (testsupport::FakeConnection*& connection)
{
    kmx::LoadedPackage p;
    p.valid = true;
    p.version = 110;
    p.size = 100;
    return std::make_unique<kmx::UpdateSession> (p, testsupport::FakeConnection::make (connection));
}

struct Fixture
{
    Fixture()
    {
        parent.addAndMakeVisible (mc);
        mc.getSession().onQuit = [this] { ++quitRequests; };
    }

    ~Fixture() { parent.removeChildComponent (&mc); }

    void putInto (ScreenState s)
    {
        mc.getSession().setState (s);
        testsupport::pumpMessages (20);
        parent.setName ({});
    }

    bool rebuilt() const { return parent.getName().isNotEmpty(); }

    juce::Component parent;
    testsupport::FakeConnection* connection = nullptr;
    kmx::MainComponent mc { sessionWithAValidPackage (connection) };
    int quitRequests = 0;
};
}

TEST (MainComponentScreens, ControlsFollowTheState)
{
    struct Expect
    {
        ScreenState s;
        bool langs, bar, ok, cancel;
    };
    // clang-format off
    for (auto e : { Expect { ScreenState::SelectLanguage, true,  false, true,  true  },
                    Expect { ScreenState::NotRecognized,  false, false, false, true  },
                    Expect { ScreenState::Ready,          false, false, true,  true  },
                    Expect { ScreenState::Updating,       false, true,  false, false },
                    Expect { ScreenState::Complete,       false, false, false, true  },
                    Expect { ScreenState::Failed,         false, false, false, true  } })
    // clang-format on
    {
        // Complete and Failed are final: a component of its own for each.
        Fixture f;
        f.putInto (e.s);
        SCOPED_TRACE (kmx::nameOf (e.s));
        ASSERT_EQ (f.mc.getSession().getState(), e.s);
        EXPECT_EQ (f.mc.getLanguageSelector().isVisible(), e.langs);
        EXPECT_EQ (f.mc.getProgressBar().isVisible(), e.bar);
        EXPECT_EQ (f.mc.getOkButton().isVisible(), e.ok);
        EXPECT_EQ (f.mc.getCancelButton().isVisible(), e.cancel);
    }
}

TEST (MainComponentEvents, ButtonsReachTheSessionAndItsStatesAreBuiltAtOnce)
{
    Fixture f;
    f.putInto (ScreenState::SelectLanguage);
    f.connection->setConnected (false);

    f.mc.buttonClicked (&f.mc.getOkButton());
    EXPECT_EQ (f.mc.getSession().getState(), ScreenState::NotRecognized);
    EXPECT_TRUE (f.rebuilt());
    EXPECT_FALSE (f.mc.getLanguageSelector().isVisible());
    EXPECT_EQ (f.quitRequests, 0);

    f.mc.buttonClicked (&f.mc.getCancelButton());
    EXPECT_EQ (f.quitRequests, 1);
}

TEST (MainComponentEvents, ChoosingALanguageRebuildsEvenTheSameOne)
{
    Fixture f;
    f.putInto (ScreenState::SelectLanguage);

    f.mc.comboBoxChanged (&f.mc.getLanguageSelector());

    EXPECT_EQ (f.mc.getSession().getState(), ScreenState::SelectLanguage);
    EXPECT_TRUE (f.rebuilt());
    EXPECT_EQ (f.quitRequests, 0);
}

TEST (MainComponentLayout, ControlsAreLaidOutFromTheSize)
{
    Fixture f;
    f.mc.setSize (420, 170);
    EXPECT_EQ (f.mc.getLanguageSelector().getBounds(), juce::Rectangle<int> (20, 75, 380, 20));
    EXPECT_EQ (f.mc.getProgressBar().getBounds(), juce::Rectangle<int> (20, 75, 380, 20));
    EXPECT_EQ (f.mc.getOkButton().getBounds(), juce::Rectangle<int> (300, 130, 100, 20));
    EXPECT_EQ (f.mc.getCancelButton().getBounds(), juce::Rectangle<int> (190, 130, 100, 20));

    f.mc.setSize (426, 176);
    EXPECT_EQ (f.mc.getLanguageSelector().getBounds(), juce::Rectangle<int> (20, 78, 386, 20));
    EXPECT_EQ (f.mc.getOkButton().getBounds(), juce::Rectangle<int> (306, 136, 100, 20));
}

TEST (MainComponentConstruction, AsksForItsSizeAndStartsOnTheLanguageScreen)
{
    kmx::MainComponent mc;

    EXPECT_EQ (mc.getSession().getState(), ScreenState::SelectLanguage);
    EXPECT_EQ (mc.getWidth(), 420);
    EXPECT_EQ (mc.getHeight(), 170);
}
