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
}

TEST (ScreenCheck, OneWrongVersionDigitFailsAndRenderingNoisePasses)
{
    ExpectedScreens screens;

    for (const float scale : { 1.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        const auto expected = screens.render (Ready, true, 426, 176, scale, 105);

        EXPECT_TRUE (isMatch (compare (withNoise (expected), expected)));

        // 1.05 shown as 1.06, 1.08 or 1.35.
        for (const int wrong : { 106, 108, 135 })
        {
            const auto c = compare (screens.render (Ready, true, 426, 176, scale, wrong), expected);
            EXPECT_FALSE (isMatch (c)) << wrong << ": " << c.differing << " pixels differ, " << c.worstCell << " in one cell";
        }
    }
}

TEST (ScreenCheck, TheWrongSizeOrAnotherScreenFails)
{
    ExpectedScreens screens;
    const auto ready = screens.render (Ready, true, 426, 176);

    EXPECT_FALSE (isMatch (compare (screens.render (Ready, true, 426, 176, 1.5f), ready)));
    EXPECT_FALSE (isMatch (compare (screens.render (Complete, true, 426, 176), ready)));
    // The bar left out: the Updating screen still matches itself with any fill.
    const auto updating = screens.render (Updating, true, 426, 176);
    EXPECT_TRUE (isMatch (compare (updating, updating, barBounds (426, 176))));
}
