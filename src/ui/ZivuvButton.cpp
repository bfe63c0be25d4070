/*
 * Paints a push button from parts it owns: its own BtnLookAndFeel draws the face, the label is
 * drawn straight onto it in a font resolved at each paint, and the FocusRing is drawn over both.
 * Key presses and focus changes reach the FocusRing before juce::Button sees them.
 */
#include "ui/ZivuvButton.h"
#include "platform/FontNames.h"

namespace kmx
{
ZivuvButton::ZivuvButton (const juce::String& name)
    : juce::Button (name)
{
    setLookAndFeel (&buttonLook);
    // Both colours are black, so a toggled-on button shows the same face as one that is off.
    setColour (juce::TextButton::buttonColourId, juce::Colours::black);
    setColour (juce::TextButton::buttonOnColourId, juce::Colours::black);
    setConnectedEdges (ConnectedOnLeft | ConnectedOnRight | ConnectedOnTop | ConnectedOnBottom);
}

ZivuvButton::~ZivuvButton()
{
    // The look must not be in use when it goes.
    setLookAndFeel (nullptr);
}

void ZivuvButton::refreshText (const juce::String& text)
{
    if (getButtonText() == text)
        repaint();
    else
        setButtonText (text);
}

juce::Font ZivuvButton::getLabelFont() const
{
    // The label is 80% of the height, capped at 13: a 10-pixel button gets 8, and any button 16.25
    // pixels or taller gets 13.
    const float height = juce::jmin ((float) getHeight() * 0.8f, 13.0f);
    return juce::Font (fontnames::resolve (fontName), height, fontStyle);
}

void ZivuvButton::paintButton (juce::Graphics& g, bool mouseOver, bool pressed)
{
    const auto colourId = getToggleState() ? juce::TextButton::buttonOnColourId
                                           : juce::TextButton::buttonColourId;
    buttonLook.drawButtonBackground (g, *this, findColour (colourId), mouseOver, pressed);

    g.setFont (getLabelFont());
    g.setColour (juce::Colour (16, 16, 16));

    // The label, centred on one line, sinks one pixel with the face.
    const int d = pressed ? 5 : 4;
    // Only one line is allowed; the text may be squeezed to 0.7 of its width before it is
    // shortened.
    g.drawFittedText (getButtonText(), d, d, getWidth() - 8, getHeight() - 8,
                      juce::Justification::centred, 1, 0.7f);

    // The ring is drawn last, so it lies over the face and the label.
    focusRing.draw (g, *this, getLocalBounds().toFloat(), (float) juce::jmin (getWidth(), getHeight()) * 0.5f);
}

bool ZivuvButton::keyPressed (const juce::KeyPress& key)
{
    // juce::Button takes Return only; Space presses a push button too.
    if (isEnabled() && key == juce::KeyPress (juce::KeyPress::spaceKey))
    {
        // A disabled button lets Space fall through to juce::Button's handling.
        triggerClick();
        return true;
    }

    // A repaint happens only when the ring reports that the key concerns it.
    if (focusRing.tabPressed (key))
        repaint();

    return juce::Button::keyPressed (key);   // Return; Tab goes on to JUCE
}

void ZivuvButton::focusGained (FocusChangeType cause)
{
    // The ring learns the cause before the base class repaints, so that repaint already shows the
    // new focus.
    focusRing.focusGained (cause);
    juce::Button::focusGained (cause);   // repaints
}

void ZivuvButton::focusLost (FocusChangeType cause)
{
    focusRing.focusLost();
    juce::Button::focusLost (cause);   // repaints
}
}
