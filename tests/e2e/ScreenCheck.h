#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

#include "ui/ScreenView.h"

namespace e2e
{
// Pictures of the screens as the program's own screen view draws them, at
// any size, for comparison with the real window. The view lives in the
// test process and is given a description of each screen: no session, no
// device connection.
class ExpectedScreens
{
public:
    ExpectedScreens();
    ~ExpectedScreens();

    // Device 1.05 and package 1.10, as with the default emulator and the
    // sample package. An invalid package shows the package error screen in
    // every state but SelectLanguage. width and height are the content's
    // own (logical) size; the picture has that size times the scale, as a
    // display at more than 96 dots per inch shows it.
    juce::Image render (kmx::ScreenState state, bool packageValid, int width, int height,
                        float scale = 1.0f, int deviceVersion = 105);

    // The window title in the language the screens are drawn in.
    juce::String title() const;

    // Draws the screens in this language from now on; every language is
    // offered, as the program offers them where Windows has all locales.
    void useLanguage (kmx::Language language);

    // From now on the screens with controller 1.05 come from this program
    // (tests/e2e/DrawScreens.cpp; a Windows one runs under Wine) into
    // files in `folder`, drawn once per size and scale: a Windows build's
    // window is compared with the Windows build's own drawing.
    void useDrawer (const juce::File& program, const juce::File& folder);

    // What the drawer draws, and the name of each picture.
    static constexpr kmx::ScreenState drawnStates[] { kmx::ScreenState::SelectLanguage, kmx::ScreenState::NotRecognized,
                                                      kmx::ScreenState::Ready, kmx::ScreenState::Updating,
                                                      kmx::ScreenState::Complete, kmx::ScreenState::Failed };
    static juce::String fileName (kmx::ScreenState state, bool packageValid);

private:
    juce::Image drawnBy (const juce::File& program, kmx::ScreenState state, bool packageValid,
                         int width, int height, float scale);

    std::unique_ptr<kmx::ScreenView> component;
    kmx::Language language = kmx::Language::English;
    juce::File drawer, drawerFolder;
    juce::HashMap<juce::String, juce::Image> drawn;
};

struct Comparison
{
    bool sameSize = false;
    int differing = 0;   // pixels that differ beyond what is tolerated
    int worstCell = 0;   // the most of them in one cell-sized window, wherever it sits
    juce::Image diff;    // differing pixels in red over a faded copy of the expected
};

// Two renderers never agree to the last bit where a glyph's or a shape's
// outline crosses a pixel. A pixel of the window matches when it is
// within a small tolerance of the expected one, or within a larger one
// on an edge of the expected picture (where its neighbours' colours
// differ clearly); flat colour must match closely. Pixels inside
// `ignore` are left out (the progress bar, whose fill moves).
Comparison compare (const juce::Image& actual, const juce::Image& expected,
                    juce::Rectangle<int> ignore = {});

// The size of a cell, about one glyph, and how many differing pixels any
// square of that size may hold, wherever it lies: one or two lone ones are
// rounding; one wrong digit of a version is four or more in one place.
constexpr int cellSize = 12;
constexpr int straysPerCell = 2;

bool isMatch (const Comparison& c);

// Writes <name>-actual.png, <name>-expected.png and <name>-diff.png into the
// folder and returns a line naming them.
juce::String saveMismatch (const juce::File& folder, const juce::String& name,
                           const juce::Image& actual, const juce::Image& expected,
                           const Comparison& c);

// Where the progress bar sits in a content of that size.
inline juce::Rectangle<int> barBounds (int width, int height)
{
    return { 20, (height - 20) / 2, width - 40, 20 };
}

// How much of the bar's track is filled, 0 to 1, read from the pixels:
// the fill is a light grey gradient over the near-black track; the white
// percentage text is not counted either way. bar is in the layout's
// units, the window's pixels are that times the scale.
double barFill (const juce::Image& window, juce::Rectangle<int> bar, float scale = 1.0f);
}
