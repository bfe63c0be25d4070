#pragma once

#include "ui/ScreenView.h"

// The seven screens a user can see, described for a screen view without any
// controller or package: device 1.05, package 1.10, the bar at 45 %. The
// gallery draws them; the ui tests check what the pictures show.
namespace gallery
{
// The size of the screen inside the window: the 420 by 170 the program
// asks for, with the toolkit's one-pixel frame a side left in place
// (JUCE 7), so the content is laid out at this size. The pictures and the
// tests draw the screens at it; the tests also at a few pixels more each
// way, so that the layout is seen not to hang on the exact size.
inline constexpr juce::Point<int> contentSize { 422, 172 };
inline constexpr juce::Point<int> largerSize { 426, 176 };

struct NamedScreen
{
    const char* name;
    kmx::ScreenState state;
    bool packageValid;
};

// clang-format off
    inline constexpr NamedScreen screens[7] =
    {
        { "SelectLanguage", kmx::ScreenState::SelectLanguage, true },
        { "NotRecognized",  kmx::ScreenState::NotRecognized,  true },
        { "Ready",          kmx::ScreenState::Ready,          true },
        { "Updating",       kmx::ScreenState::Updating,       true },
        { "Complete",       kmx::ScreenState::Complete,       true },
        { "Failed",         kmx::ScreenState::Failed,         true },
        { "PackageError",   kmx::ScreenState::NotRecognized,  false },
    };
// clang-format on

inline kmx::ScreenDescription describe (const NamedScreen& screen, kmx::Language language)
{
    kmx::ScreenDescription d;
    d.state = screen.state;
    d.language = language;
    d.deviceVersion = 105;
    d.packageVersion = screen.packageValid ? 110 : -1;
    d.packageValid = screen.packageValid;
    d.progress = 0.45;
    return d;
}
}
