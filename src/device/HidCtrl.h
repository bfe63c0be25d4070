#pragma once

// HidCtrl: the program's device connection, a cached picture of the controller over HidUtil.

#include <juce_core/juce_core.h>
#include <atomic>
#include <cstdint>
#include <memory>

#include "device/DeviceConnection.h"
#include "device/HidHandler.h"

namespace kmx
{
class HidUtil;

enum ConnectionState
{
    Disconnected = 0,
    Connected = 1,
    WrittenTo = 2   // open, and at least one report written since it was found
};

// Caches whether a controller is open, its firmware version and its last
// input report. Hears the notifications of its HidUtil, updates the cache,
// then tells its handler. A removal while nothing has been written yet looks
// for another controller of the type, and one found reaches the handler as an
// arrival. Message thread, except writeIfConnected.
class HidCtrl final : public DeviceConnection,
                      private HidHandler
{
public:
    HidCtrl();
    ~HidCtrl() override;

    bool open (HidHandler& handler, DeviceType wanted) override;
    void close() override;

    bool isConnected() const override { return connected.load() != Disconnected; }
    int getFirmwareVersion() const override { return firmwareVersion; }

    // Worker thread.
    bool writeIfConnected (const std::uint8_t* data, int length) override;

    //==========================================================================
    // The rest of the cache, and what it works through (the device area's
    // tests look at them).
    ConnectionState getConnectionState() const noexcept { return static_cast<ConnectionState> (connected.load()); }
    const std::uint8_t* getInput() const noexcept { return input; }   // 256 bytes
    int getInputLength() const noexcept { return inputLength; }
    const HidUtil* getUtil() const noexcept { return util.get(); }      // null unless open
    const HidHandler* getHandler() const noexcept { return handler; }   // null unless open

private:
    void deviceRemoved() override;
    void deviceArrived (int firmwareVersion) override;
    void inputReceived (const std::uint8_t* report, int length) override;

    // Fetches whatever input is waiting into `input`, zeros after it.
    void fetchInput();
    void clearInput();

    HidHandler* handler = nullptr;
    std::unique_ptr<HidUtil> util;

    // Stored by the worker (WrittenTo) while the message thread may change it.
    std::atomic<int> connected { Disconnected };

    int firmwareVersion = 0;
    std::uint8_t input[256] {};
    int inputLength = 0;

    JUCE_DECLARE_NON_COPYABLE (HidCtrl)
};
}
