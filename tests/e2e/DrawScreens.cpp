// draw_screens FOLDER LANGUAGE WIDTH HEIGHT SCALE
//
// Draws every screen the end-to-end runs expect (each state, with a valid and
// with a missing package, controller 1.05, package 1.10) into PNG files in
// FOLDER, named by ExpectedScreens::fileName. Built for Windows too: the runs
// against the Windows build start it under Wine, so that the expected screens
// come from the same font engine and the same fonts as the program's window
// (Wine's bold East Asian strokes differ from FreeType's by a pixel or two).
#include <juce_gui_basics/juce_gui_basics.h>

#include "ScreenCheck.h"

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 6)
    {
        std::cerr << "usage: draw_screens FOLDER LANGUAGE WIDTH HEIGHT SCALE\n";
        return 2;
    }

    const juce::File folder (juce::String::fromUTF8 (argv[1]));
    const auto language = kmx::languageAt (juce::String (argv[2]).getIntValue());
    const int width = juce::String (argv[3]).getIntValue();
    const int height = juce::String (argv[4]).getIntValue();
    const float scale = juce::String (argv[5]).getFloatValue();

    if (! language.has_value() || width <= 0 || height <= 0 || scale <= 0.0f
        || ! folder.createDirectory())
    {
        std::cerr << "draw_screens: bad arguments or folder " << argv[1] << "\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    int written = 0;

    {
        e2e::ExpectedScreens screens;
        screens.useLanguage (*language);
        juce::PNGImageFormat png;

        for (const auto state : e2e::ExpectedScreens::drawnStates)
            for (const bool packageValid : { true, false })
            {
                const auto file = folder.getChildFile (e2e::ExpectedScreens::fileName (state, packageValid));
                const auto image = screens.render (state, packageValid, width, height, scale);
                file.deleteFile();
                juce::FileOutputStream out (file);

                if (out.openedOk() && png.writeImageToStream (image, out))
                    ++written;
                else
                    std::cerr << "draw_screens: cannot write " << file.getFullPathName() << "\n";
            }
    }

    return written == 2 * (int) std::size (e2e::ExpectedScreens::drawnStates) ? 0 : 1;
}
