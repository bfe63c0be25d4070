/*
 * Drives the device-access library through a hidden window. start records itself in
 * currentHidUtil, makes the window and has the library post removal, arrival and input messages to
 * it; stop undoes this. windowProcedure reaches the started util through currentHidUtil, compares
 * each message's device number with the open one and tells the owner. deviceNumber is -1 while no
 * controller is open; findDevice takes the first listed device of the wanted type code, and
 * closeDevice only forgets the number.
 */
#include "device/HidUtil.h"

#include "hidgate.h"

#include <algorithm>

namespace kmx
{
HidUtil* currentHidUtil = nullptr;

namespace
{
    const char* const windowClassName = "HID_WINDOW_CALLBACK";
}

HidUtil::~HidUtil()
{
    stop();
}

bool HidUtil::start (HidHandler* newOwner, DeviceType newWanted)
{
    // The window procedure finds its util only through this global, so only one can be started at
    // a time.
    if (currentHidUtil != nullptr)
        return false;

    currentHidUtil = this;
    owner = newOwner;
    wanted = newWanted;

    instance = platform::currentModule();

    if (instance == platform::ModuleHandle {})
    {
        stop();
        return false;
    }

    // Registering twice fails; the class from before serves as well.
    platform::registerWindowClass (windowClassName, &HidUtil::windowProcedure, instance);

    window = platform::createHiddenWindow (windowClassName, windowClassName, instance);

    if (window == platform::WindowHandle {})
    {
        stop();
        return false;
    }

    HID_Initialize (instance);
    HID_SetCallback (window, InputMessage, ArrivalMessage, RemovalMessage);
    HID_Start();
    return true;
}

void HidUtil::stop()
{
    closeDevice();

    if (currentHidUtil == this)
        currentHidUtil = nullptr;

    owner = nullptr;

    // Without a window the library was never initialised, so only the fields above are reset.
    if (instance == platform::ModuleHandle {} || window == platform::WindowHandle {})
        return;

    // The library is stopped and its callback detached before the window it posts to is destroyed.
    HID_Stop();
    HID_SetCallback (platform::WindowHandle {}, 0, 0, 0);
    HID_Finalize();

    platform::destroyWindow (window);
    platform::unregisterWindowClass (windowClassName, instance);
    instance = {};
    window = {};
}

bool HidUtil::findDevice()
{
    // An open device is kept; the list is searched only when none is. Example: numbers {3, 7} of
    // types {5, 14} with type 14 wanted gives deviceNumber 7.
    if (deviceNumber >= 0)
        return true;

    int numbers[HIDGATE_MAX_DEVICES] {};
    const int n = HID_EnumHIDno (numbers);

    // The bound on the array also holds when the library reports more devices than it holds.
    for (int i = 0; i < n && i < HIDGATE_MAX_DEVICES; ++i)
    {
        if (HID_GetDeviceType (numbers[i]) == wantedType())
        {
            deviceNumber = numbers[i];
            return true;
        }
    }

    return false;
}

bool HidUtil::closeDevice()
{
    if (deviceNumber < 0)
        return false;

    // True only when a device was open, so each open device's removal reaches the owner once.
    deviceNumber = -1;
    return true;
}

int HidUtil::readFirmwareVersion()
{
    if (deviceNumber < 0)
        return 0;

    // The library is asked by type code, not by device number.
    int version[2] = { 0, 0 };
    HID_GetFirmwareVersion (wantedType(), version, 1);
    return version[0];
}

int HidUtil::readInput (std::uint8_t* buffer, int length)
{
    const int number = deviceNumber;

    if (buffer == nullptr || length == 0 || number < 0)
        return 0;

    // length goes in as the buffer size and comes back as the number of bytes read.
    HID_Input (number, buffer, &length);
    return length;
}

bool HidUtil::write (const std::uint8_t* data, int length)
{
    // Read once, so the check and the library call use the same number even if a removal clears it
    // meanwhile.
    const int number = deviceNumber;

    if (data == nullptr || length == 0 || number < 0)
        return false;

    return HID_Write (number, data, length) != 0;
}

intptr_t KMX_WINDOW_CALLBACK HidUtil::windowProcedure (platform::WindowHandle w, unsigned int message,
                                                       uintptr_t wParam, intptr_t lParam)
{
    if (auto* util = currentHidUtil)
    {
        const int number = (int) wParam;

        switch (message)
        {
            case RemovalMessage:
                // A removal of any other device number is ignored.
                if (number == util->deviceNumber && util->closeDevice() && util->owner != nullptr)
                    util->owner->deviceRemoved();
                break;

            case ArrivalMessage:
                // Any arrival starts a new search of the whole list.
                if (util->deviceNumber < 0 && util->findDevice() && util->owner != nullptr)
                    util->owner->deviceArrived (util->readFirmwareVersion());
                break;

            case InputMessage:
                if (number == util->deviceNumber && util->owner != nullptr)
                {
                    std::uint8_t report[inputSize] {};
                    // Clamped so the owner never sees a length outside 0 to 256.
                    const int n = std::clamp (util->readInput (report, inputSize), 0, inputSize);
                    util->owner->inputReceived (report, n);
                }
                break;

            default:
                break;
        }
    }

    // Every message, handled or not, still goes on to the default procedure.
    return platform::defaultWindowProcedure (w, message, wParam, lParam);
}
}
