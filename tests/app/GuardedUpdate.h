#pragma once

#include "EmulatorControl.h"
#include "app/UpdateSession.h"
#include "device/HidCtrl.h"
#include "package/CraftedPackage.h"
#include "support/MessageLoop.h"
#include "transfer/ShortTimings.h"

#include <functional>

// What the update guard's tests share: an update session over the emulated
// controller and a package of its own, with short timings.
namespace guardtest
{
namespace emu = hidgate_emulator;
using kmx::ScreenState;

// An update session over the emulated controller and a package of its
// own, on Ready; onUpdating runs the moment Updating is shown.
struct Update : kmx::UpdateSession::Listener
{
    Update()
    {
        const auto bytes = edgePackage().bytes();
        packageFile.getFile().replaceWithData (bytes.data(), bytes.size());

        emu::reset();
        emu::setAnswerDelay (0);
        emu::setPendingFinishPolls (1);

        session = std::make_unique<kmx::UpdateSession> (kmx::loadPackage (packageFile.getFile(), "KMX-Q7 "),
                                                        std::make_unique<kmx::HidCtrl>(), testsupport::shortTimings());
        session->setListener (this);
        session->onQuit = [this] { holdingOffAtQuit = session->isHoldingOff(); ++quits; };
        session->okPressed();
        EXPECT_EQ (session->getState(), ScreenState::Ready);
    }

    ~Update() override
    {
        session.reset();
        emu::reset();
    }

    void sessionStateChanged() override
    {
        if (session->getState() == ScreenState::Updating && ! updatingShown)
        {
            updatingShown = true;

            if (onUpdating != nullptr)
                onUpdating();
        }
    }

    void sessionProgressChanged (double) override {}

    ScreenState run()
    {
        session->okPressed();
        EXPECT_TRUE (testsupport::pumpUntil ([this] { return ! session->isWorkerRunning()
                                                          && session->getState() != ScreenState::Updating; }, 30000));
        return session->getState();
    }

    juce::TemporaryFile packageFile { ".upd" };
    std::unique_ptr<kmx::UpdateSession> session;
    std::function<void()> onUpdating;
    bool updatingShown = false;
    bool holdingOffAtQuit = true;
    int quits = 0;
};

// A fault at a slice of the first segment (four slices long).
inline emu::Fault sliceFault (int index, emu::FaultKind kind, std::uint8_t code = 0)
{
    emu::Fault f;
    f.step = emu::Step::Slice;
    f.segment = 1;
    f.index = index;
    f.kind = kind;
    f.code = code;
    return f;
}
}
