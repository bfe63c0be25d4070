#include "ui/LanguageSelector.h"

namespace kmx
{
void LanguageSelector::paintOverChildren (juce::Graphics& g)
{
    // Over the shown text, which is a child label; the closed box's corners
    // are JUCE's three pixels, and its text nearly fills its height.
    focusRing.draw (g, *this, getLocalBounds().toFloat(), 3.0f, 2.0f);
}

bool LanguageSelector::keyPressed (const juce::KeyPress& key)
{
    if (focusRing.tabPressed (key))
        repaint();

    return juce::ComboBox::keyPressed (key);   // arrows, Return; Tab goes on to JUCE
}

void LanguageSelector::focusGained (FocusChangeType cause)
{
    focusRing.focusGained (cause);
    juce::ComboBox::focusGained (cause);   // repaints
}

void LanguageSelector::focusLost (FocusChangeType cause)
{
    focusRing.focusLost();
    juce::ComboBox::focusLost (cause);   // repaints
}
}
