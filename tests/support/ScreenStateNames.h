#pragma once

#include "ui/ScreenState.h"

// The screen states by their bare names, for the tests' tables of cases and
// expected screens.
namespace testsupport::states
{
constexpr auto SelectLanguage = kmx::ScreenState::SelectLanguage;
constexpr auto NotRecognized = kmx::ScreenState::NotRecognized;
constexpr auto Ready = kmx::ScreenState::Ready;
constexpr auto Updating = kmx::ScreenState::Updating;
constexpr auto Complete = kmx::ScreenState::Complete;
constexpr auto Failed = kmx::ScreenState::Failed;
}
