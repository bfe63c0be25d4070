/*
 * Renders the custom button, bevel box and progress bar looks into images and checks their pixels.
 * Button tests snapshot a ZivuvButton released and pressed, then compare the edge colours and
 * where the label's ink lands. Bevel box tests call bevelbox::drawBevelBox directly on a
 * transparent ARGB image. Progress tests draw a juce::ProgressBar through
 * ProgressLookAndFeel::drawProgressBar with fixed dark colours, then measure the fill and the
 * percentage text with the imagetools helpers.
 */
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ImageTools.h"
#include "ui/BevelBox.h"
#include "ui/ProgressLookAndFeel.h"
#include "ui/ZivuvButton.h"

using namespace kmx;

using imagetools::near;

namespace
{
const juce::Colour grey (234, 234, 234);

juce::Image snapshotOf (ZivuvButton& button, bool pressed)
{
    // The state is set directly instead of simulating a click. The snapshot includes children and
    // uses scale 1, so image coordinates equal component pixels.
    button.setState (pressed ? juce::Button::buttonDown : juce::Button::buttonNormal);
    return button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
}

// Label ink is opaque and dark with equal red and blue. The black edge lines also match this test,
// which is why callers clip before using it.
bool isLabelInk (juce::Colour c) { return c.getRed() < 120 && c.getRed() == c.getBlue() && c.getAlpha() == 255; }
}

TEST (ButtonLook, EdgeLinesSwapAndTheLabelSinksWhenPressed)
{
    ZivuvButton button ("OK");
    button.setColour (juce::TextButton::buttonColourId, grey);
    button.setColour (juce::TextButton::buttonOnColourId, grey);
    button.setFontStyle (juce::Font::bold);
    button.setBounds (0, 0, 100, 20);

    const auto released = snapshotOf (button, false);
    const auto pressed = snapshotOf (button, true);

    struct Edge
    {
        const char* name;
        int x, y;
        juce::Colour whenReleased;
    };
    const Edge edges[] = {
        { "top", 50, 0, juce::Colours::white },
        { "left", 0, 10, juce::Colours::white },
        { "bottom", 50, 19, juce::Colours::black },
        { "right", 99, 10, juce::Colours::black },
    };

    for (auto& e : edges)
    {
        // Each edge turns from white to black, or from black to white, when pressed, so the
        // pressed colour is derived from the released one.
        const auto whenPressed = e.whenReleased == juce::Colours::white ? juce::Colours::black : juce::Colours::white;
        EXPECT_TRUE (near (released.getPixelAt (e.x, e.y), e.whenReleased)) << e.name << " released";
        EXPECT_TRUE (near (pressed.getPixelAt (e.x, e.y), whenPressed)) << e.name << " pressed";
    }

    // The face is the button colour; all four edges connected give square corners.
    EXPECT_TRUE (near (released.getPixelAt (8, 10), grey));
    // A white pixel at the very corner shows that the connected edges meet square, not rounded.
    EXPECT_TRUE (near (released.getPixelAt (0, 0), juce::Colours::white));

    // Clipping 3 pixels in from each side drops the white and black edge lines, so the box covers
    // only the label.
    const auto up = imagetools::boundsOf (released.getClippedImage ({ 3, 3, 94, 14 }), isLabelInk);
    const auto down = imagetools::boundsOf (pressed.getClippedImage ({ 3, 3, 94, 14 }), isLabelInk);
    ASSERT_FALSE (up.isEmpty());
    // The pressed label moves exactly one pixel right and one pixel down and keeps its width.
    EXPECT_EQ (down.getPosition(), up.getPosition() + juce::Point<int> (1, 1));
    EXPECT_EQ (down.getWidth(), up.getWidth());
}

TEST (ButtonLook, LabelFontIsCappedAtThirteenPixels)
{
    struct Case
    {
        int height;
        float font;
    };
    // Tall buttons stop at 13; 15- and 10-pixel buttons get 12 and 8.
    const Case cases[] = { { 20, 13.0f }, { 100, 13.0f }, { 15, 12.0f }, { 10, 8.0f } };

    ZivuvButton button ("OK");
    button.setFontName ("Arial");
    button.setFontStyle (juce::Font::bold);

    for (auto& c : cases)
    {
        button.setSize (100, c.height);
        const auto font = button.getLabelFont();
        EXPECT_FLOAT_EQ (font.getHeight(), c.font) << "button height " << c.height;
        EXPECT_TRUE (font.isBold());
    }
}

TEST (ButtonLook, RefreshTextSetsOnlyADifferentText)
{
    ZivuvButton button ("OK");
    EXPECT_EQ (button.getButtonText(), "OK");
    button.refreshText ("OK");
    EXPECT_EQ (button.getButtonText(), "OK");
    button.refreshText ("Start");
    EXPECT_EQ (button.getButtonText(), "Start");
    // refreshText leaves the font name at JUCE's default sans-serif placeholder.
    EXPECT_EQ (button.getFontName(), "<Sans-Serif>");
}

TEST (BevelBox, CornersFollowTheConnectedEdges)
{
    // The inset is 0.1 for the square box, so the stroke reaches the image corners. It is 1.25 for
    // the lozenge, half the 2.5 line width, which keeps that stroke inside the image.
    auto draw = [] (bool flat, float inset) {
        juce::Image image (juce::Image::ARGB, 100, 20, true);
        juce::Graphics g (image);
        bevelbox::drawBevelBox (g, inset, inset, 100.0f - 2 * inset, 20.0f - 2 * inset, grey, 2.5f, -1.0f,
                                flat, flat, flat, flat, false);
        return image;
    };

    const auto square = draw (true, 0.1f);
    EXPECT_EQ (square.getPixelAt (0, 0).getAlpha(), 255);
    EXPECT_EQ (square.getPixelAt (99, 19).getAlpha(), 255);

    // Nothing connected: a lozenge with fully rounded ends.
    const auto lozenge = draw (false, 1.25f);
    // Pixels one in from opposite corners stay clear only if the ends are rounded, while the
    // middles of the left and top edges are drawn.
    EXPECT_EQ (lozenge.getPixelAt (1, 1).getAlpha(), 0);
    EXPECT_EQ (lozenge.getPixelAt (98, 18).getAlpha(), 0);
    EXPECT_GT (lozenge.getPixelAt (1, 10).getAlpha(), 200);
    EXPECT_GT (lozenge.getPixelAt (50, 1).getAlpha(), 200);
    EXPECT_TRUE (near (lozenge.getPixelAt (50, 10), grey));
}

TEST (BevelBox, BoxNoLargerThanTheLineDrawsNothing)
{
    juce::Image image (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (image);
    // One box is exactly as wide as the line and the other is narrower than it; neither may leave
    // any non-transparent pixel.
    bevelbox::drawBevelBox (g, 1, 1, 2.5f, 8, grey, 2.5f, -1.0f, true, true, true, true, false);
    bevelbox::drawBevelBox (g, 1, 1, 8, 2.0f, grey, 2.5f, -1.0f, true, true, true, true, true);
    EXPECT_TRUE (imagetools::boundsOf (image, [] (juce::Colour c) { return c.getAlpha() != 0; }).isEmpty());
}

//==============================================================================
namespace
{
juce::Image drawBar (double progress, const juce::String& text)
{
    ProgressLookAndFeel look;
    // juce::ProgressBar keeps a reference to this double, so value must stay alive as long as bar
    // does.
    double value = progress;
    juce::ProgressBar bar (value);
    // The background (8) and foreground (61) are both dark, so isFill's red range of 30 to 200
    // picks out only the drawn fill.
    bar.setColour (juce::ProgressBar::backgroundColourId, juce::Colour (8, 8, 8));
    bar.setColour (juce::ProgressBar::foregroundColourId, juce::Colour (61, 61, 61));
    bar.setSize (380, 20);

    juce::Image image (juce::Image::ARGB, 380, 20, true);
    juce::Graphics g (image);
    look.drawProgressBar (g, bar, 380, 20, progress, text);
    return image;
}

// Red from 30 to 200 excludes the background at 8 and white text above 230.
bool isFill (juce::Colour c) { return c.getRed() > 30 && c.getRed() < 200; }
}

TEST (ProgressLook, FillIsClampedToTheField)
{
    struct Case
    {
        double progress;
        juce::Rectangle<int> fill;
    };
    // The field is the bar inset by 2 on each side, 376 by 16. At 0.5 the fill is 188 wide;
    // negative or zero progress draws no fill, and values above 1 clamp to the full field.
    const Case cases[] = {
        { 0.5, { 2, 2, 188, 16 } },
        { -1.0, {} },
        { 0.0, {} },
        { 2.0, { 2, 2, 376, 16 } },
        { 1.0, { 2, 2, 376, 16 } },
    };

    for (auto& c : cases)
    {
        const auto image = drawBar (c.progress, {});
        EXPECT_EQ (imagetools::boundsOf (image, isFill), c.fill) << "progress " << c.progress;
        // The top-right pixel keeps the background colour in every case, so the fill never covers
        // the border.
        EXPECT_TRUE (near (image.getPixelAt (379, 0), juce::Colour (8, 8, 8)));
    }
}

TEST (ProgressLook, ShadingIsLightAtTheTopAndDarkestInTheMiddle)
{
    const auto image = drawBar (1.0, {});
    const int top = image.getPixelAt (100, 2).getRed();
    const int middle = image.getPixelAt (100, 9).getRed();
    const int bottom = image.getPixelAt (100, 17).getRed();

    // Column 100 is sampled at the top row of the field, the middle and near the bottom.
    EXPECT_NEAR (top, 167, 8);
    EXPECT_NEAR (middle, 100, 6);
    EXPECT_NEAR (bottom, 108, 3);
    EXPECT_GT (top, bottom);
}

TEST (ProgressLook, PercentageIsWhiteAndCentred)
{
    auto isWhite = [] (juce::Colour c) { return c.getRed() > 230 && c.getGreen() > 230; };

    // With empty text nothing white is drawn, so the look adds no percentage of its own.
    EXPECT_TRUE (imagetools::boundsOf (drawBar (0.3, {}), isWhite).isEmpty());

    // Progress 0 draws no fill, so the text is measured against the background alone; (190, 10) is
    // the centre of the 380 by 20 bar.
    const auto text = imagetools::boundsOf (drawBar (0.0, "45%"), isWhite);
    ASSERT_FALSE (text.isEmpty());
    EXPECT_NEAR (text.getCentreX(), 190, 2);
    EXPECT_NEAR (text.getCentreY(), 10, 2);
    EXPECT_GE (text.getHeight(), 10);   // a 16-pixel font: digits about 11 high
}
