// The screen comparison of the end-to-end runs must tell a wrong screen from
// a right one drawn by another renderer: one wrong version digit fails, the
// same screen with rounding noise passes.
#include <gtest/gtest.h>

#include "ScreenCheck.h"
#include "support/ScreenStateNames.h"

using namespace kmx;

using namespace e2e;

namespace
{
using kmx::ScreenState;

using namespace testsupport::states;
}

namespace
{
// The size of the window's content, as the end-to-end runs capture it.
constexpr int width = 422, height = 172;

// Every pixel moved by a little, as two renderers' rounding does.
juce::Image withNoise (const juce::Image& source)
{
    auto copy = source.createCopy();
    juce::Random random (7);

    for (int y = 0; y < copy.getHeight(); ++y)
        for (int x = 0; x < copy.getWidth(); ++x)
        {
            const auto c = copy.getPixelAt (x, y);
            const auto shift = [&] (juce::uint8 v) { return (juce::uint8) juce::jlimit (0, 255, v + random.nextInt (17) - 8); };
            copy.setPixelAt (x, y, juce::Colour (shift (c.getRed()), shift (c.getGreen()), shift (c.getBlue())));
        }

    return copy;
}

// The bar's track filled to `fraction` in a light grey, as the bar draws its fill.
juce::Image withBarFilled (const juce::Image& source, juce::Rectangle<int> bar, float fraction)
{
    auto copy = source.createCopy();
    const auto track = bar.reduced (2);
    juce::Graphics g (copy);
    g.setColour (juce::Colour (190, 190, 190));
    g.fillRect (track.withWidth (juce::roundToInt ((float) track.getWidth() * fraction)));
    return copy;
}

// Pixels set to a colour far from what they were.
juce::Image withPixels (const juce::Image& source, std::initializer_list<juce::Point<int>> where)
{
    auto copy = source.createCopy();

    for (auto p : where)
        copy.setPixelAt (p.x, p.y, copy.getPixelAt (p.x, p.y).getBrightness() > 0.5f ? juce::Colours::black : juce::Colours::white);
    return copy;
}
}

TEST (ScreenCheck, OneWrongVersionDigitFailsAndRenderingNoisePasses)
{
    ExpectedScreens screens;

    for (const float scale : { 1.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        const auto expected = screens.render (Ready, true, width, height, scale, 105);

        EXPECT_TRUE (isMatch (compare (withNoise (expected), expected)));

        // 1.05 shown as 1.06, 1.08 or 1.35.
        for (const int wrong : { 106, 108, 135 })
        {
            const auto c = compare (screens.render (Ready, true, width, height, scale, wrong), expected);
            EXPECT_FALSE (isMatch (c)) << wrong << ": " << c.differing << " pixels differ, " << c.worstCell << " in one cell";
        }
    }
}

TEST (ScreenCheck, TheWrongSizeOrAnotherScreenFails)
{
    ExpectedScreens screens;
    const auto ready = screens.render (Ready, true, width, height);

    EXPECT_FALSE (isMatch (compare (screens.render (Ready, true, width, height, 1.5f), ready)));
    EXPECT_FALSE (isMatch (compare (screens.render (Complete, true, width, height), ready)));
    // The bar left out: the Updating screen still matches itself with any fill.
    const auto updating = screens.render (Updating, true, width, height);
    EXPECT_TRUE (isMatch (compare (updating, updating, barBounds (width, height))));
}

TEST (ScreenCheck, OnlyTheBarIsLeftOut)
{
    ExpectedScreens screens;
    const auto bar = barBounds (width, height);
    const auto updating = screens.render (Updating, true, width, height);
    const auto quarter = withBarFilled (updating, bar, 0.25f);
    const auto most = withBarFilled (updating, bar, 0.8f);

    // Two fills differ where the bar is, and nowhere else.
    ASSERT_FALSE (isMatch (compare (most, quarter)));
    EXPECT_TRUE (isMatch (compare (most, quarter, bar)));
    EXPECT_TRUE (isMatch (compare (most, updating, bar)));

    // With the bar left out, another screen still fails on what lies outside it.
    const auto ready = screens.render (Ready, true, width, height);
    EXPECT_FALSE (isMatch (compare (ready, updating, bar)));
    EXPECT_FALSE (isMatch (compare (ready, quarter, bar)));
}

TEST (ScreenCheck, AClusterOfWrongPixelsFailsWhereverItLies)
{
    ExpectedScreens screens;
    const auto expected = screens.render (Ready, true, width, height);

    // Two lone pixels apart are rounding.
    EXPECT_TRUE (isMatch (compare (withPixels (expected, { { 5, 5 }, { 200, 100 } }), expected)));

    // A 2 by 2 cluster inside one cell, and the same across the corner where four cells meet.
    for (const auto corner : { juce::Point<int> (3 * cellSize + 4, 3 * cellSize + 4),
                               juce::Point<int> (3 * cellSize - 1, 3 * cellSize - 1),
                               juce::Point<int> (10 * cellSize - 1, 4 * cellSize - 1) })
    {
        const auto c = compare (withPixels (expected, { corner, corner + juce::Point<int> (1, 0),
                                                        corner + juce::Point<int> (0, 1), corner + juce::Point<int> (1, 1) }),
                                expected);
        EXPECT_EQ (c.differing, 4) << corner.toString();
        EXPECT_FALSE (isMatch (c)) << corner.toString() << ": " << c.worstCell << " in one cell";
    }
}
