#pragma once

namespace kmx
{
// What the window shows. Complete and Failed are final: once there, no
// request changes the screen again. It lives with the screens, which draw
// it; the update session above them is what sets it.
enum class ScreenState
{
    SelectLanguage,
    NotRecognized,
    Ready,
    Updating,
    Complete,   // final
    Failed      // final
};

// The state's name, as the screens' pictures and the tests name it.
inline const char* nameOf (ScreenState s) noexcept
{
    switch (s)
    {
        case ScreenState::SelectLanguage: return "SelectLanguage";
        case ScreenState::NotRecognized: return "NotRecognized";
        case ScreenState::Ready: return "Ready";
        case ScreenState::Updating: return "Updating";
        case ScreenState::Complete: return "Complete";
        case ScreenState::Failed: return "Failed";
    }

    return "?";
}
}
