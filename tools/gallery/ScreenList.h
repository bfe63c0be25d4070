#pragma once

#include "ui/ScreenView.h"

// The seven screens a user can see, described for a screen view without any
// controller or package: device 1.05, package 1.10, the bar at 45 %. The
// gallery draws them; the ui tests check what the pictures show.
namespace gallery
{
    struct NamedScreen
    {
        const char* name;
        kmx::ScreenState state;
        bool packageValid;
    };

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
