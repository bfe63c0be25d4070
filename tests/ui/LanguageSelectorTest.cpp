// The language selector of a screen view: the languages it offers and what
// choosing one does.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "FakeLocaleSource.h"
#include "text/TxtLoader.h"
#include "ui/ScreenView.h"

using namespace kmx;

TEST (LanguageSelector, OffersTheInstalledLanguagesAndTheTitleFollowsTheChoice)
{
    {
        // English alone.
        FakeLocaleSource locales ({}, 0x0409);
        ScreenView view;
        auto& selector = view.getLanguageSelector();

        ASSERT_EQ (selector.getNumItems(), 1);
        EXPECT_EQ (selector.getItemId (0), 1);
        EXPECT_EQ (selector.getItemText (0), "English");
    }

    FakeLocaleSource locales ({ "00000411", "00000409" }, 0x0411);
    juce::Component window;
    ScreenView view;
    auto& selector = view.getLanguageSelector();

    ASSERT_EQ (selector.getNumItems(), 2);
    EXPECT_EQ (selector.getItemId (0), 1);
    EXPECT_EQ (selector.getItemId (1), 12);
    EXPECT_EQ (selector.getItemText (1), juce::String::fromUTF8 ("日本語"));

    // A Japanese user starts in Japanese.
    auto* table = getTextTable();
    EXPECT_EQ (table->currentLanguage, 11);
    EXPECT_EQ (selector.getSelectedId(), 12);

    // Inside a window, each build names it in the current language.
    window.addAndMakeVisible (view);
    view.setSize (421, 170);
    EXPECT_EQ (window.getName(), juce::String::fromUTF8 ("アップデートプログラム"));

    selector.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (table->currentLanguage, 0);
    EXPECT_EQ (window.getName(), "Updater Program");

    selector.setSelectedId (12, juce::sendNotificationSync);
    EXPECT_EQ (table->currentLanguage, 11);
    EXPECT_EQ (window.getName(), juce::String::fromUTF8 ("アップデートプログラム"));

    window.removeChildComponent (&view);
}
