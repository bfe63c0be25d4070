/*
 * Keeps a cached picture of one controller over a HidUtil. open makes the util, looks for a device
 * of the wanted type and primes the version and input; the util's notifications then update the
 * cache before the handler hears of them. connected moves from Disconnected to Connected on a find
 * or arrival, to WrittenTo on the worker's first write, and back to Disconnected on removal. close
 * clears the handler first, so nothing reaches it afterwards.
 */
#include "device/HidCtrl.h"
#include "device/HidUtil.h"

#include <cstring>

namespace kmx
{
HidCtrl::HidCtrl() = default;

HidCtrl::~HidCtrl()
{
    close();
}

void HidCtrl::clearInput()
{
    std::memset (input, 0, sizeof (input));
    inputLength = 0;
}

void HidCtrl::fetchInput()
{
    clearInput();
    // readInput gives 0 when no device is open, so the length is 0 then.
    inputLength = util != nullptr ? util->readInput (input, (int) sizeof (input)) : 0;
}

bool HidCtrl::open (HidHandler& newHandler, DeviceType wanted)
{
    // Every field is reset, so a repeated open starts from an empty cache.
    handler = &newHandler;
    util = std::make_unique<HidUtil>();
    connected = Disconnected;
    firmwareVersion = 0;
    clearInput();

    // start fails when another HidUtil is already started or its window cannot be made; close then
    // drops the util and handler, leaving the connection unconnected.
    if (! util->start (this, wanted))
    {
        close();
        return false;
    }

    connected = util->findDevice() ? Connected : Disconnected;

    if (connected != Disconnected)
    {
        firmwareVersion = util->readFirmwareVersion();
        fetchInput();
    }

    return true;
}

void HidCtrl::close()
{
    handler = nullptr;

    if (util != nullptr)
    {
        util->stop();
        util.reset();
    }
}

bool HidCtrl::writeIfConnected (const std::uint8_t* data, int length)
{
    // Compare-and-swap rather than load-then-store: a removal handled on the
    // message thread between the two must not be overwritten with WrittenTo.
    int seen = connected.load();

    for (;;)
    {
        // A failed exchange reloads `seen`, so a removal stored between tries ends the loop here.
        if (seen == Disconnected)
            return false;

        if (connected.compare_exchange_weak (seen, WrittenTo))
            break;
    }

    // The state is WrittenTo from here even when the library then refuses the report.
    return util != nullptr && util->write (data, length);
}

//==============================================================================
void HidCtrl::deviceRemoved()
{
    // HidUtil has already forgotten the removed number, so findDevice searches the list afresh.
    // After a write, no replacement is sought and the removal always passes on.
    if (connected == Connected)
        connected = util != nullptr && util->findDevice() ? Connected : Disconnected;
    else if (connected == WrittenTo)
        connected = Disconnected;

    if (connected != Disconnected)
    {
        // Another controller of the same type took its place.
        firmwareVersion = util->readFirmwareVersion();
        fetchInput();

        if (handler != nullptr)
            handler->deviceArrived (firmwareVersion);
    }
    else
    {
        firmwareVersion = 0;
        clearInput();

        if (handler != nullptr)
            handler->deviceRemoved();
    }
}

void HidCtrl::deviceArrived (int version)
{
    connected = Connected;
    firmwareVersion = version;
    fetchInput();

    if (handler != nullptr)
        handler->deviceArrived (firmwareVersion);
}

// The bytes of `input` after the report keep their earlier values.
void HidCtrl::inputReceived (const std::uint8_t* report, int length)
{
    std::memcpy (input, report, (size_t) length);
    inputLength = length;

    if (handler != nullptr)
        handler->inputReceived (report, length);
}
}
