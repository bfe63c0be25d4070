/*
 * Lets a bar show a value that another thread writes. The constructor seeds the bar's own double
 * from the atomic, and the timer then copies the atomic into that double on the message thread.
 * The accessibility handler reads the same double, so screen readers hear what the bar is heading
 * for.
 */
#include "ui/SharedProgressBar.h"

namespace kmx
{
SharedProgressBar::SharedProgressBar (const std::atomic<double>& source)
    : detail::ShownProgress (source.load (std::memory_order_relaxed)),
      juce::ProgressBar (shown),
      mirror (source, shown)
{
    mirror.startTimerHz (30);
}

SharedProgressBar::~SharedProgressBar()
{
    // The timer stops before the bar's parts are destroyed, so the timer stops copying into the
    // bar's double.
    mirror.stopTimer();
}

std::unique_ptr<juce::AccessibilityHandler> SharedProgressBar::createAccessibilityHandler()
{
    // Read on the message thread, like the bar: the value it is heading for.
    struct PercentValue : juce::AccessibilityValueInterface
    {
        explicit PercentValue (const double& v) : value (v) {}

        bool isReadOnly() const override { return true; }
        // Read-only, so a screen reader's attempt to set the value does nothing.
        void setValue (double) override {}
        void setValueAsString (const juce::String&) override {}
        double getCurrentValue() const override { return value; }
        // Clamped, then rounded to whole per cent: 0.456 gives 45.6, rounded to "46%"; 1.2 is
        // clamped to 1 and gives "100%".
        juce::String getCurrentValueAsString() const override { return juce::String (juce::roundToInt (juce::jlimit (0.0, 1.0, value) * 100.0)) + "%"; }
        // Zero to one in steps of 0.01, one per cent each.
        AccessibleValueRange getRange() const override { return { { 0.0, 1.0 }, 0.01 }; }

        const double& value;
    };

    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::progressBar,
                                                         juce::AccessibilityActions {},
                                                         juce::AccessibilityHandler::Interfaces { std::make_unique<PercentValue> (shown) });
}
}
