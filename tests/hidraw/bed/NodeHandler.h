#pragma once

// The handler umockdev calls for a hidraw node's ioctl, read and write (and
// when a client closes it): a GObject subclass of UMockdevIoctlBase that
// hands each call to the bed for its device.

typedef struct _UMockdevIoctlBase UMockdevIoctlBase;

namespace hidbed
{
class Bed;
struct Device;

// A new handler; the caller owns the reference.
UMockdevIoctlBase* newNodeHandler (Bed& bed, Device& device);
}
