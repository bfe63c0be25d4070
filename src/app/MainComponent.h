#pragma once

#include <memory>

#include "app/UpdateSession.h"
#include "ui/ScreenView.h"

namespace kmx
{
// The whole content of the main window: the screen of an update session.
// It owns the session and shows its state; its buttons go to the session,
// its language selector to the text table.
class MainComponent : public ScreenView,
                      private UpdateSession::Listener
{
public:
    MainComponent();

    // Over a session made elsewhere (the tests'); made after the view all
    // the same when none is given.
    explicit MainComponent (std::unique_ptr<UpdateSession> session);

    ~MainComponent() override;

    UpdateSession& getSession() noexcept { return *session; }

protected:
    ScreenDescription describe() const override;

private:
    void sessionStateChanged() override;
    void sessionProgressChanged (double fraction) override;

    // Made after the view's text table, image store and controls, and
    // gone before them, as the program has always done it.
    std::unique_ptr<UpdateSession> session;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
}
