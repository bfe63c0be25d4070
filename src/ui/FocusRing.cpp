/*
 * Draws the focus mark only while isShown holds: a rounded outline is cut into alternating
 * one-pixel dashes, and those dashes are filled.
 */
#include "ui/FocusRing.h"

namespace kmx
{
void FocusRing::draw (juce::Graphics& g, const juce::Component& control,
                      juce::Rectangle<float> area, float cornerSize, float inset) const
{
    if (! isShown (control))
        return;

    // On pixel centres, so that each dot is one whole pixel.
    const auto ring = area.reduced (inset + 0.5f);
    juce::Path outline;
    // The radius shrinks by the inset so the ring keeps pace with the outline, clamped to 0 up to
    // half the ring's height; cornerSize 3 with inset 3 gives square corners.
    outline.addRoundedRectangle (ring, juce::jlimit (0.0f, ring.getHeight() * 0.5f, cornerSize - inset));

    juce::Path dotted;
    const float dots[] = { 1.0f, 1.0f };
    juce::PathStrokeType (1.0f).createDashedStroke (dotted, outline, dots, 2);

    g.setColour (juce::Colour (16, 16, 16));
    g.fillPath (dotted);
}
}
