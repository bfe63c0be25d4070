/*
 * Registers a GObject subclass of umockdev's UMockdevIoctlBase whose ioctl, read, write and
 * client-vanished handlers each cast the instance back, pass its Device and the client to the
 * matching Bed method, and return its answer. newNodeHandler makes an instance and sets the two
 * pointers, which the handlers then use without checks.
 */
#include "NodeHandler.h"
#include "Bed.h"

#include <umockdev.h>

namespace
{
struct NodeHandler
{
    // This is the first member, so the handler and its base share one address, which
    // newNodeHandler and self rely on.
    UMockdevIoctlBase parent;
    hidbed::Bed* bed;
    hidbed::Device* device;
};

struct NodeHandlerClass
{
    UMockdevIoctlBaseClass parent;
};

GType nodeHandlerType();

NodeHandler* self (UMockdevIoctlBase* base)
{
    return G_TYPE_CHECK_INSTANCE_CAST (base, nodeHandlerType(), NodeHandler);
}

gboolean handleIoctl (UMockdevIoctlBase* base, UMockdevIoctlClient* client)
{
    auto* h = self (base);
    return h->bed->onIoctl (*h->device, client);
}

gboolean handleRead (UMockdevIoctlBase* base, UMockdevIoctlClient* client)
{
    auto* h = self (base);
    return h->bed->onRead (*h->device, client);
}

gboolean handleWrite (UMockdevIoctlBase* base, UMockdevIoctlClient* client)
{
    auto* h = self (base);
    return h->bed->onWrite (*h->device, client);
}

void clientVanished (UMockdevIoctlBase* base, UMockdevIoctlClient* client)
{
    auto* h = self (base);
    h->bed->onClientGone (*h->device, client);
}

void classInit (gpointer klass, gpointer)
{
    auto* c = static_cast<UMockdevIoctlBaseClass*> (klass);
    c->handle_ioctl = handleIoctl;
    c->handle_read = handleRead;
    c->handle_write = handleWrite;
    c->client_vanished = clientVanished;
}

GType nodeHandlerType()
{
    // Registered once, on the first call, through the static's initialisation; there is no
    // instance init, so bed and device stay null until newNodeHandler sets them.
    static const GType type = g_type_register_static_simple (
        UMOCKDEV_TYPE_IOCTL_BASE, "KmxHidbedNodeHandler",
        sizeof (NodeHandlerClass), classInit,
        sizeof (NodeHandler), nullptr, (GTypeFlags) 0);
    return type;
}
}

namespace hidbed
{
UMockdevIoctlBase* newNodeHandler (Bed& bed, Device& device)
{
    auto* h = static_cast<NodeHandler*> (g_object_new (nodeHandlerType(), nullptr));
    h->bed = &bed;
    h->device = &device;
    return &h->parent;
}
}
