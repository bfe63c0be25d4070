#pragma once

#include <cstdint>

#include "device/HidHandler.h"

namespace kmx
{
// Which device the connection looks for, by the type code the device-access
// library gives it.
enum class DeviceType : int
{
    // A session without a valid package has nothing to send and asks for
    // type code 0, which a controller in update mode never has: that
    // controller is then left alone (a device the library reports as type 0
    // is taken all the same).
    withoutPackage = 0,

    // The KMX-Q7 in update mode, which takes the firmware.
    updateMode = 14
};

// The update session's view of the controller: whether one is open and its
// firmware version, the notifications of its arrival, removal and input, and
// the one call of the worker, writeIfConnected. HidCtrl is the program's;
// the tests give a session a fake.
class DeviceConnection
{
public:
    virtual ~DeviceConnection() = default;

    // Starts looking for the device and tells `handler` from then on. False
    // when the connection cannot start; it then stays unconnected, as with
    // no controller. Message thread.
    virtual bool open (HidHandler& handler, DeviceType wanted) = 0;

    // No notification after this; safe to repeat. Message thread.
    virtual void close() = 0;

    // The cached picture, message thread. The version is 0 without a controller.
    virtual bool isConnected() const = 0;
    virtual int getFirmwareVersion() const = 0;

    // Sends one report when a controller is open; false when none is (nothing
    // is sent) or the library refused it. The worker thread's only call.
    virtual bool writeIfConnected (const std::uint8_t* report, int length) = 0;
};
}
