// What a screen reader and a keyboard get from each screen, in-process: the
// view in a window of its own on the desktop (JUCE gives accessibility
// handlers only to components on a desktop window, so these tests need a
// display), read through the handlers JUCE hands to the system's
// accessibility layer (UI Automation on Windows).
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ScreenList.h"
#include "ScreenViewFixture.h"
#include "support/MessageLoop.h"
#include "text/TxtLoader.h"

using namespace kmx;

using Screen = gallery::NamedScreen;

namespace
{
juce::String withoutSpaces (const juce::String& s)
{
    return s.removeCharacters (" \t\r\n");
}

struct Node
{
    juce::AccessibilityRole role;
    juce::String title, value;
    juce::AccessibilityHandler* handler;
};

// The buttons a screen shows, left to right, by their texts.
std::vector<int> buttonTexts (const Screen& screen)
{
    if (screen.state == ScreenState::SelectLanguage) return { TextCancel, TextOk };
    if (! screen.packageValid) return { TextOk };

    switch (screen.state)
    {
        case ScreenState::Ready: return { TextClose, TextStart };
        case ScreenState::NotRecognized: return { TextClose };
        case ScreenState::Updating: return {};
        default: return { TextOk };
    }
}

class ScreenReading : public ScreenViewFixture
{
protected:
    void SetUp() override
    {
        ScreenViewFixture::SetUp();
        window.setVisible (true);
        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowAppearsOnTaskbar);

        component->onOk = [this] { ++okPresses; };
        component->onCancel = [this] { ++cancelPresses; };
    }

    void TearDown() override
    {
        window.removeFromDesktop();
        ScreenViewFixture::TearDown();
    }

    // The screen's children as a screen reader walks them.
    std::vector<Node> read()
    {
        std::vector<Node> nodes;
        auto* view = component->getAccessibilityHandler();

        if (view == nullptr)
            return nodes;

        for (auto* child : view->getChildren())
        {
            const auto* value = child->getValueInterface();
            nodes.push_back ({ child->getRole(), child->getTitle(),
                               value != nullptr ? value->getCurrentValueAsString() : juce::String(), child });
        }

        return nodes;
    }

    template <typename Check>
    void forEveryScreen (Check&& check)
    {
        for (auto language : kmx::allLanguages)
            for (auto& screen : gallery::screens)
            {
                show (language, screen);
                check (language, screen);
            }
    }

    juce::Image snapshot()
    {
        return component->createComponentSnapshot (component->getLocalBounds(), true, 1.0f);
    }

    int okPresses = 0, cancelPresses = 0;
};

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}
}

TEST_F (ScreenReading, EveryScreenReadsItsTextsThenItsControlsInOrder)
{
    forEveryScreen ([&] (Language language, const Screen& screen) {
        SCOPED_TRACE (where (language, screen));
        auto* table = getTextTable();
        const auto nodes = read();
        ASSERT_FALSE (nodes.empty());
        size_t i = 0;

        // The warning sign first, by name, where it shows.
        if (isProblemScreen (screen))
        {
            ASSERT_EQ (nodes[i].role, juce::AccessibilityRole::image);
            EXPECT_TRUE (nodes[i].title.isNotEmpty());
            ++i;
        }

        // Then every text the screen draws, in the order it is read.
        juce::String spoken;
        for (; i < nodes.size() && nodes[i].role == juce::AccessibilityRole::staticText; ++i)
        {
            EXPECT_TRUE (nodes[i].title.isNotEmpty());
            spoken += nodes[i].title;
        }

        juce::String drawn;
        const auto& glyphs = component->getScreenText();
        for (int g = 0; g < glyphs.getNumGlyphs(); ++g)
            drawn += juce::String::charToString (glyphs.begin()[g].getCharacter());

        EXPECT_EQ (withoutSpaces (spoken), withoutSpaces (drawn));

        // Then the controls as they are seen.
        if (screen.state == ScreenState::SelectLanguage)
        {
            ASSERT_LT (i, nodes.size());
            EXPECT_EQ (nodes[i].role, juce::AccessibilityRole::comboBox);
            EXPECT_EQ (nodes[i].title, table->getLanguageName (toIndex (language)));
            ++i;
        }

        if (screen.state == ScreenState::Updating && screen.packageValid)
        {
            ASSERT_LT (i, nodes.size());
            EXPECT_EQ (nodes[i].role, juce::AccessibilityRole::progressBar);
            EXPECT_TRUE (testsupport::pumpUntil ([&] { return nodes[i].handler->getValueInterface()->getCurrentValueAsString() == "45%"; }))
                << nodes[i].handler->getValueInterface()->getCurrentValueAsString();
            ++i;
        }

        // The buttons; the one that goes on, which a new screen focuses, also
        // carries the screen's texts as its description.
        const auto buttons = buttonTexts (screen);
        for (size_t b = 0; b < buttons.size(); ++b)
        {
            ASSERT_LT (i, nodes.size());
            EXPECT_EQ (nodes[i].role, juce::AccessibilityRole::button);
            EXPECT_EQ (nodes[i].title, table->getText (buttons[b]));
            const bool goesOn = b + 1 == buttons.size();
            EXPECT_EQ (withoutSpaces (nodes[i].handler->getDescription()), goesOn ? withoutSpaces (spoken) : juce::String());
            ++i;
        }

        EXPECT_EQ (i, nodes.size()) << "more than the screen shows";

        // The window keeps the localised title.
        EXPECT_EQ (window.getName(), table->getText (TextTitle));
    });
}

TEST_F (ScreenReading, ButtonsArePressedThroughTheirActions)
{
    forEveryScreen ([&] (Language language, const Screen& screen) {
        SCOPED_TRACE (where (language, screen));

        for (const auto& node : read())
        {
            if (node.role != juce::AccessibilityRole::button)
                continue;

            SCOPED_TRACE (node.title);
            const bool isOk = &node.handler->getComponent() == &component->getOkButton();
            okPresses = cancelPresses = 0;

            ASSERT_TRUE (node.handler->getActions().invoke (juce::AccessibilityActionType::press));
            EXPECT_TRUE (testsupport::pumpUntil ([&] { return okPresses + cancelPresses > 0; }));
            EXPECT_EQ (okPresses, isOk ? 1 : 0);
            EXPECT_EQ (cancelPresses, isOk ? 0 : 1);
        }
    });
}

TEST_F (ScreenReading, KeysGoRoundTheControlsFromTheButtonThatGoesOn)
{
    struct Case
    {
        const char* screen;
        std::vector<juce::Component*> order;   // Tab's order
        juce::Component* focusedFirst;
        bool escapeCancels;
    };

    auto& selector = component->getLanguageSelector();
    auto& ok = component->getOkButton();
    auto& cancel = component->getCancelButton();

    // clang-format off
    const Case cases[] =
    {
        { "SelectLanguage", { &selector, &cancel, &ok }, &ok,     true },
        { "NotRecognized",  { &cancel },                 &cancel, true },
        { "Ready",          { &cancel, &ok },            &ok,     true },
        { "Updating",       {},                          nullptr, false },
        { "Complete",       { &cancel },                 &cancel, false },
        { "Failed",         { &cancel },                 &cancel, false },
        { "PackageError",   { &cancel },                 &cancel, false },
    };
    // clang-format on

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.screen);
        const auto& screen = *std::find_if (std::begin (gallery::screens), std::end (gallery::screens),
                                            [&] (const Screen& s) { return juce::String (s.name) == c.screen; });
        show (Language::English, screen);

        auto traverser = component->createKeyboardFocusTraverser();
        EXPECT_EQ (traverser->getAllComponents (component.get()), c.order);
        EXPECT_EQ (traverser->getDefaultComponent (component.get()), c.focusedFirst);
        EXPECT_EQ (component->getDefaultButton(), c.focusedFirst);

        // Escape, wherever the focus is: the window's own key handling.
        okPresses = cancelPresses = 0;
        window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        testsupport::pumpUntil ([&] { return cancelPresses > 0; }, c.escapeCancels ? 5000 : 200);
        EXPECT_EQ (cancelPresses, c.escapeCancels ? 1 : 0);
        EXPECT_EQ (okPresses, 0);

        // Return and Space press a button.
        for (auto key : { juce::KeyPress::returnKey, juce::KeyPress::spaceKey })
        {
            if (c.focusedFirst == nullptr)
                continue;

            okPresses = cancelPresses = 0;
            EXPECT_TRUE (c.focusedFirst->keyPressed (juce::KeyPress (key)));
            EXPECT_TRUE (testsupport::pumpUntil ([&] { return okPresses + cancelPresses > 0; }));
            EXPECT_EQ (okPresses + cancelPresses, 1);
        }
    }
}

// Mouse users see exactly the screens they always saw: the focus a new screen
// gives its button shows nothing, and neither does focus put on a control
// directly (as a click does); only Tab brings the dotted mark, on the control
// it reached and nowhere else.
TEST_F (ScreenReading, OnlyFocusBroughtByTabShowsAMark)
{
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    show (Language::English, gallery::screens[0]);
    ASSERT_TRUE (testsupport::pumpUntil ([&] {
        component->getOkButton().grabKeyboardFocus();
        return peer->isFocused();
    })) << "the test window never got the keyboard focus";

    forEveryScreen ([&] (Language language, const Screen& screen) {
        SCOPED_TRACE (where (language, screen));
        auto* button = component->getDefaultButton();

        if (button == nullptr)
            return;

        ASSERT_TRUE (button->hasKeyboardFocus (false)) << "the new screen did not focus its button";
        const auto focused = snapshot();
        button->giveAwayKeyboardFocus();
        const auto unfocused = snapshot();
        EXPECT_TRUE (samePixels (focused, unfocused));

        // Tab goes round to the next control, which shows the mark.
        button->grabKeyboardFocus();
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey));
        auto* reached = juce::Component::getCurrentlyFocusedComponent();
        ASSERT_NE (reached, nullptr);
        const auto byTab = snapshot();
        EXPECT_FALSE (samePixels (byTab, unfocused));

        for (int y = 0; y < byTab.getHeight(); ++y)
            for (int x = 0; x < byTab.getWidth(); ++x)
                if (byTab.getPixelAt (x, y) != unfocused.getPixelAt (x, y))
                    ASSERT_TRUE (reached->getBoundsInParent().contains (x, y)) << "a mark outside the control at " << x << "," << y;

        // The same control focused directly shows nothing again.
        reached->giveAwayKeyboardFocus();
        reached->grabKeyboardFocus();
        EXPECT_TRUE (samePixels (snapshot(), unfocused));
    });
}
