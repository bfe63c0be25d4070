/*
 * Children that exist only to be read aloud. SpokenText gives screen readers its string as a
 * static-text title, and SpokenPicture presents itself as an image. Both pass clicks through and
 * never take keyboard focus.
 */
#include "ui/SpokenText.h"

namespace kmx
{
namespace
{
    void makeSilent (juce::Component& c)
    {
        c.setInterceptsMouseClicks (false, false);
        c.setWantsKeyboardFocus (false);
        c.setOpaque (false);
    }
}

SpokenText::SpokenText()
{
    makeSilent (*this);
}

void SpokenText::setText (const juce::String& newText)
{
    // The same string again, as on a rebuild, returns early and sends no titleChanged event.
    if (newText == text)
        return;

    text = newText;

    // With no handler yet, nothing is announced; getTitle reads the new text when one is created.
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::titleChanged);
}

std::unique_ptr<juce::AccessibilityHandler> SpokenText::createAccessibilityHandler()
{
    struct Handler : juce::AccessibilityHandler
    {
        explicit Handler (SpokenText& t) : juce::AccessibilityHandler (t, juce::AccessibilityRole::staticText), spoken (t) {}
        // The title is read from the component each time, never cached.
        juce::String getTitle() const override { return spoken.getText(); }
        SpokenText& spoken;
    };

    return std::make_unique<Handler> (*this);
}

SpokenPicture::SpokenPicture()
{
    makeSilent (*this);
}

std::unique_ptr<juce::AccessibilityHandler> SpokenPicture::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::image);
}
}
