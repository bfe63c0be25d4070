#pragma once

#include <cstdint>

namespace kmx
{
// The three notifications of the device connection, each with what it tells.
// HidCtrl hears them from HidUtil; the update session hears them from its
// connection. All on the message thread.
class HidHandler
{
public:
    // The open controller went, and no other of the wanted type took its place.
    virtual void deviceRemoved() = 0;

    // A controller of the wanted type is open now (it arrived, or took the
    // place of one removed), with its firmware version (major * 100 + minor).
    virtual void deviceArrived (int firmwareVersion) = 0;

    // An input report from the open controller: its first `length` bytes
    // (0 when nothing was waiting). Valid during the call only.
    virtual void inputReceived (const std::uint8_t* report, int length) = 0;

protected:
    ~HidHandler() = default;
};
}
