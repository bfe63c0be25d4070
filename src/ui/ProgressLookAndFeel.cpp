/*
 * Paints the progress bar: the bar's background colour fills the whole field, then a vertically
 * graded grey rectangle, inset 2 pixels, grows with progress, and any text is drawn centred in
 * white on top.
 */
#include "ui/ProgressLookAndFeel.h"

namespace kmx
{
void ProgressLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                           double progress, const juce::String& text)
{
    g.fillAll (bar.findColour (juce::ProgressBar::backgroundColourId));

    const juce::Colour top (167, 167, 167), middle (100, 100, 100), bottom (108, 108, 108);
    juce::ColourGradient shading (top, 2.0f, 2.0f, bottom, 2.0f, (float) height - 4.0f, false);
    shading.addColour (0.5, middle);

    // No animation outside 0..1: nothing below, full above.
    const double fillWidth = juce::jlimit (0.0, (double) width - 4.0, progress * ((double) width - 4.0));

    g.setGradientFill (shading);
    // For width 204 and progress 0.25 the fill is 50 pixels wide; a negative progress gives 0, and
    // a progress above 1 gives the full 200.
    g.fillRect (juce::Rectangle<float> (2.0f, 2.0f, (float) fillWidth, (float) height - 4.0f));

    if (text.isNotEmpty())
    {
        g.setColour (juce::Colours::white);
        g.setFont ((float) height * 0.8f);
        g.drawText (text, 0, 0, width, height, juce::Justification::centred, false);
    }
}
}
