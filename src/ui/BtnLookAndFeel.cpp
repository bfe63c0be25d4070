/*
 * Paints a button's background by insetting each edge of the button's bounds and passing the
 * remaining box to bevelbox::drawBevelBox, together with which edges are connected and whether the
 * button is pressed.
 */
#include "ui/BtnLookAndFeel.h"
#include "ui/BevelBox.h"

namespace kmx
{
void BtnLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& colour,
                                           bool, bool pressed)
{
    // A connected edge meets its neighbour: almost no inset and no rounding.
    auto inset = [] (bool connected) { return connected ? 0.1f : 1.25f; };

    // For a 100 by 20 button connected only on its left, left is 0.1 and right 1.25, so the box
    // starts at x 0.1 and is 98.65 wide.
    const float left = inset (button.isConnectedOnLeft());
    const float right = inset (button.isConnectedOnRight());
    const float top = inset (button.isConnectedOnTop());
    const float bottom = inset (button.isConnectedOnBottom());

    bevelbox::drawBevelBox (g, left, top,
                            (float) button.getWidth() - left - right,
                            (float) button.getHeight() - top - bottom,
                            colour, 2.5f, -1.0f,
                            button.isConnectedOnLeft(), button.isConnectedOnRight(),
                            button.isConnectedOnTop(), button.isConnectedOnBottom(),
                            pressed);
}
}
