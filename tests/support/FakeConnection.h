#pragma once

#include "device/DeviceConnection.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace testsupport
{
// A device connection that a test sets and sends notifications through,
// in place of HidCtrl: whether a controller is open and its version, and
// the three notifications with what they carry. It sends nothing.
class FakeConnection final : public kmx::DeviceConnection
{
public:
    // A fake for a session to own, and the test's hold on it.
    static std::unique_ptr<FakeConnection> make (FakeConnection*& held, bool connected = true, int version = 105)
    {
        auto fake = std::make_unique<FakeConnection>();
        fake->setConnected (connected, version);
        held = fake.get();
        return fake;
    }

    bool open (kmx::HidHandler& h, kmx::DeviceType w) override
    {
        handler = &h;
        wanted = w;
        return true;
    }

    void close() override { handler = nullptr; }
    bool isConnected() const override { return connected; }
    int getFirmwareVersion() const override { return version; }

    bool writeIfConnected (const std::uint8_t*, int) override { return connected; }

    // What the connection holds before anything is told.
    void setConnected (bool isOpen, int firmware = 105)
    {
        connected = isOpen;
        version = isOpen ? firmware : 0;
    }

    // As the real connection tells it, on the message thread.
    void arrive (int firmware = 105)
    {
        setConnected (true, firmware);

        if (handler != nullptr)
            handler->deviceArrived (firmware);
    }

    void remove()
    {
        setConnected (false);

        if (handler != nullptr)
            handler->deviceRemoved();
    }

    void input (const std::vector<std::uint8_t>& report)
    {
        if (handler != nullptr)
            handler->inputReceived (report.data(), (int) report.size());
    }

    kmx::HidHandler* handler = nullptr;
    kmx::DeviceType wanted = kmx::DeviceType::withoutPackage;

private:
    std::atomic<bool> connected { false };   // the worker may ask
    int version = 0;
};
}
