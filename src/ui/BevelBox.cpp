/*
 * Draws a filled box with a light and a dark edge line. drawBevelBox works out which corners curve
 * and the corner radius, then fills the closed outline. It then strokes two open paths over the
 * fill, one along the upper-left edges and one along the lower-right edges. The three path
 * builders trace the same corner points, so the two lines meet the outline exactly.
 */
#include "ui/BevelBox.h"

namespace kmx
{
namespace bevelbox
{
    namespace
    {
        // Arc angles, clockwise from 12 o'clock.
        constexpr float quarter = 1.5707964f;
        constexpr float half = 3.1415927f;
        constexpr float threeQuarter = 4.712389f;
        constexpr float full = 6.2831855f;
    }

    // Traced clockwise from the top-left corner. Each curved corner is a quarter of the circle in
    // its own cs*2 square, and each flat corner is a sharp point.
    void addBoxOutline (juce::Path& path, float x, float y, float w, float h, float cs,
                        bool curveTopLeft, bool curveTopRight, bool curveBottomLeft, bool curveBottomRight)
    {
        const float c2 = cs * 2.0f;

        if (curveTopLeft)
        {
            path.startNewSubPath (x, y + cs);
            // Runs from the circle's left point (x, y+cs) to its top point (x+cs, y), so the top
            // edge continues from there.
            path.addArc (x, y, c2, c2, threeQuarter, full);
        }
        else
        {
            path.startNewSubPath (x, y);
        }

        if (curveTopRight)
        {
            path.lineTo (x + w - cs, y);
            path.addArc (x + w - c2, y, c2, c2, 0.0f, quarter);
        }
        else
        {
            path.lineTo (x + w, y);
        }

        if (curveBottomRight)
        {
            path.lineTo (x + w, y + h - cs);
            path.addArc (x + w - c2, y + h - c2, c2, c2, quarter, half);
        }
        else
        {
            path.lineTo (x + w, y + h);
        }

        if (curveBottomLeft)
        {
            path.lineTo (x + cs, y + h);
            path.addArc (x, y + h - c2, c2, c2, half, threeQuarter);
        }
        else
        {
            path.lineTo (x, y + h);
        }

        // Adds the left edge back to the starting point.
        path.closeSubPath();
    }

    // Draws the bottom-left and top-left arcs. It stops where the top-right arc begins, because
    // addLowerRightEdge draws that arc.
    void addUpperLeftEdge (juce::Path& path, float x, float y, float w, float h, float cs,
                           bool curveTopLeft, bool curveTopRight, bool curveBottomLeft)
    {
        const float c2 = cs * 2.0f;

        if (curveBottomLeft)
        {
            path.startNewSubPath (x + cs, y + h);
            path.addArc (x, y + h - c2, c2, c2, half, threeQuarter);
        }
        else
        {
            path.startNewSubPath (x, y + h);
        }

        if (curveTopLeft)
        {
            path.lineTo (x, y + cs);
            path.addArc (x, y, c2, c2, threeQuarter, full);
        }
        else
        {
            path.lineTo (x, y);
        }

        path.lineTo (curveTopRight ? x + w - cs : x + w, y);
    }

    void addLowerRightEdge (juce::Path& path, float x, float y, float w, float h, float cs,
                            bool curveTopRight, bool curveBottomLeft, bool curveBottomRight)
    {
        const float c2 = cs * 2.0f;

        if (curveTopRight)
        {
            path.startNewSubPath (x + w - cs, y);
            path.addArc (x + w - c2, y, c2, c2, 0.0f, quarter);
        }
        else
        {
            path.startNewSubPath (x + w, y);
        }

        if (curveBottomRight)
        {
            path.lineTo (x + w, y + h - cs);
            path.addArc (x + w - c2, y + h - c2, c2, c2, quarter, half);
        }
        else
        {
            path.lineTo (x + w, y + h);
        }

        // Stops where the bottom-left arc begins, because addUpperLeftEdge draws it. This way each
        // curved corner is stroked in exactly one colour.
        path.lineTo (curveBottomLeft ? x + cs : x, y + h);
    }

    void drawBevelBox (juce::Graphics& g, float x, float y, float w, float h,
                       juce::Colour fill, float lineThickness, float cornerSize,
                       bool flatLeft, bool flatRight, bool flatTop, bool flatBottom,
                       bool sunken)
    {
        // A line as thick as the box would cover it entirely.
        if (lineThickness >= w || lineThickness >= h)
            return;

        // For example, w 80 and h 20 give cs 10, so the short ends become semicircles.
        const float cs = cornerSize >= 0.0f ? cornerSize : juce::jmin (w * 0.5f, h * 0.5f);

        // A corner curves only when neither of its two sides is flat. flatLeft, for example,
        // squares both left corners.
        const bool curveTopLeft = ! (flatLeft || flatTop);
        const bool curveTopRight = ! (flatRight || flatTop);
        const bool curveBottomLeft = ! (flatLeft || flatBottom);
        const bool curveBottomRight = ! (flatRight || flatBottom);

        // Butt caps end each open line exactly at its arc's end point, so the two lines do not
        // overlap there.
        const juce::PathStrokeType stroke (lineThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

        juce::Path outline;
        addBoxOutline (outline, x, y, w, h, cs, curveTopLeft, curveTopRight, curveBottomLeft, curveBottomRight);
        g.setColour (fill);
        // Filled first, so the edge lines are drawn on top of the fill.
        g.fillPath (outline);

        juce::Path upperLeft;
        addUpperLeftEdge (upperLeft, x, y, w, h, cs, curveTopLeft, curveTopRight, curveBottomLeft);
        // A raised box is light at the upper left and dark at the lower right; sunken swaps the
        // two colours.
        g.setColour (sunken ? juce::Colours::black : juce::Colours::white);
        g.strokePath (upperLeft, stroke);

        juce::Path lowerRight;
        addLowerRightEdge (lowerRight, x, y, w, h, cs, curveTopRight, curveBottomLeft, curveBottomRight);
        g.setColour (sunken ? juce::Colours::white : juce::Colours::black);
        g.strokePath (lowerRight, stroke);
    }
}
}
