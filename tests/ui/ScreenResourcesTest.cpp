// The text table and the image store that every screen view draws from.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "FakeLocaleSource.h"
#include "ImageTools.h"
#include "ScreenList.h"
#include "text/TxtLoader.h"
#include "ui/ScreenView.h"

#include <memory>

using namespace kmx;

// Two views at once, the first one gone: the second keeps the language it
// shows and still draws its warning sign.
TEST (ScreenResources, StayUntilTheLastViewIsGone)
{
    FakeLocaleSource locales ({ "00000411" }, 0x0409);   // English first, Japanese offered

    auto first = std::make_unique<ScreenView>();
    ScreenView second;
    juce::Component window;
    window.addAndMakeVisible (second);
    second.setSize (gallery::contentSize.x, gallery::contentSize.y);

    const auto& notRecognized = gallery::screens[1];
    second.show (gallery::describe (notRecognized, Language::Japanese));
    const auto japaneseTitle = juce::String::fromUTF8 ("アップデートプログラム");
    ASSERT_EQ (window.getName(), japaneseTitle);

    first.reset();
    second.refresh();

    EXPECT_EQ (getTextTable()->currentLanguage, toIndex (Language::Japanese));
    EXPECT_EQ (window.getName(), japaneseTitle);

    auto isSignYellow = [] (juce::Colour c) { return c.getRed() > 190 && c.getGreen() > 170 && c.getBlue() < 110; };
    const auto image = second.createComponentSnapshot (second.getLocalBounds(), true, 1.0f);
    EXPECT_GT (imagetools::count (image, { 20, 15, 64, 64 }, isSignYellow), 600);

    window.removeAllChildren();
}
