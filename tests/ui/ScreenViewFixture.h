#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ScreenList.h"
#include "text/TxtLoader.h"
#include "ui/ScreenView.h"

#include <memory>

// How a failure names a screen, and which screens show the warning sign: the
// same for every test that walks all screens in all languages.
inline juce::String where (kmx::Language language, const gallery::NamedScreen& screen)
{
    return juce::String (screen.name) + " in " + kmx::codeOf (language);
}

inline bool isProblemScreen (const gallery::NamedScreen& s)
{
    return ! s.packageValid || s.state == kmx::ScreenState::NotRecognized || s.state == kmx::ScreenState::Failed;
}

// A screen view at the size it has inside the main window, every language
// offered whatever this machine's locales, in a plain component that stands
// in for the window (the view names it with the title).
class ScreenViewFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        kmx::createTextTable();
        for (auto& flag : kmx::getTextTable()->available)
            flag = 1;

        component = std::make_unique<kmx::ScreenView>();
        component->setSize (gallery::contentSize.x, gallery::contentSize.y);
        window.setSize (gallery::contentSize.x, gallery::contentSize.y);
        window.addAndMakeVisible (*component);
    }

    void TearDown() override
    {
        window.removeAllChildren();
        component.reset();   // the last view: deletes the text table
    }

    void show (kmx::Language language, const gallery::NamedScreen& screen)
    {
        component->show (gallery::describe (screen, language));
    }

    juce::Component window;
    std::unique_ptr<kmx::ScreenView> component;
};
