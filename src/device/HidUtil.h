#pragma once

#include <atomic>
#include <cstdint>

#include "device/DeviceConnection.h"
#include "device/HidHandler.h"
#include "platform/MessageWindow.h"

namespace kmx
{
// Messages the library posts to the hidden window; wParam is the device number.
enum HidWindowMessage : unsigned int
{
    RemovalMessage = 1025,   // WM_USER + 1
    ArrivalMessage = 1026,   // WM_USER + 2
    InputMessage = 1027      // WM_USER + 3
};

// Wraps the device-access library: owns the hidden window that receives its
// notifications, remembers the number of the open controller and asks the
// library for discovery, firmware version, input and output. It tells its
// owner (the HidCtrl) of a removal of the open controller, of an arrival
// that opened one (with its version) and of input (with the report's bytes).
// Message thread, except write().
class HidUtil
{
public:
    // The most an input report can bring, and the buffer the library is given.
    static constexpr int inputSize = 256;

    HidUtil() = default;
    virtual ~HidUtil();

    bool start (HidHandler* owner, DeviceType wanted);
    void stop();

    bool findDevice();
    bool closeDevice();
    int readFirmwareVersion();
    int readInput (std::uint8_t* buffer, int length);

    // Worker thread.
    bool write (const std::uint8_t* data, int length);

    static intptr_t KMX_WINDOW_CALLBACK windowProcedure (platform::WindowHandle window, unsigned int message,
                                                         uintptr_t wParam, intptr_t lParam);

    int getDeviceNumber() const noexcept { return deviceNumber.load(); }   // -1: none open
    platform::WindowHandle getWindow() const noexcept { return window; }

private:
    int wantedType() const noexcept { return static_cast<int> (wanted); }

    HidHandler* owner = nullptr;
    DeviceType wanted = DeviceType::withoutPackage;
    platform::ModuleHandle instance {};
    platform::WindowHandle window {};

    // Read by write() on the worker while a removal may clear it.
    std::atomic<int> deviceNumber { -1 };

    HidUtil (const HidUtil&) = delete;
    HidUtil& operator= (const HidUtil&) = delete;
};

// The started HidUtil, through which the window procedure reaches it; null
// when none is started.
extern HidUtil* currentHidUtil;
}
