/* A stand-in cfgmgr32.dll for running the Windows build under Wine 8.0 with
   the system's HID stack; used only by the tests, never shipped.

   hidapi's Windows backend looks up six functions of cfgmgr32.dll by name
   when it starts. Wine 8.0 has three of them in working order (they are
   setupapi's, forwarded: see cfgmgr32.def), lacks
   CM_Get_Device_Interface_PropertyW, and has the interface-list pair as
   stubs that fail. This library provides those three over SetupDi, which
   Wine implements, for what hidapi asks of them: the paths of the present
   interfaces of one class, and the instance id behind an interface path.

   Placed beside the test's program and chosen with
   WINEDLLOVERRIDES=cfgmgr32=n,b. */
#include <windows.h>
#include <setupapi.h>
#include <cfgmgr32.h>
#include <devpropdef.h>

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

/* DEVPKEY_Device_InstanceId, written out so that no header has to define it. */
static const DEVPROPKEY instanceIdKey = {
    { 0x78c34fc8, 0x104a, 0x4aca, { 0x9e, 0xa4, 0x52, 0x4d, 0x52, 0x99, 0x6e, 0x57 } }, 256
};

/* Writes the double-null-terminated list of the present interface paths of a
   class into out (when it holds capacity characters) and returns the length
   the whole list needs, in characters; 0 when SetupDi fails. */
static ULONG listInterfaces (const GUID* interfaceClass, WCHAR* out, ULONG capacity)
{
    HDEVINFO set = SetupDiGetClassDevsW (interfaceClass, NULL, NULL, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);

    if (set == INVALID_HANDLE_VALUE)
        return 0;

    ULONG needed = 0;
    SP_DEVICE_INTERFACE_DATA item;
    item.cbSize = sizeof (item);

    for (DWORD i = 0; SetupDiEnumDeviceInterfaces (set, NULL, interfaceClass, i, &item); ++i)
    {
        DWORD size = 0;
        SetupDiGetDeviceInterfaceDetailW (set, &item, NULL, 0, &size, NULL);

        if (size == 0)
            continue;

        SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail = calloc (1, size);

        if (detail == NULL)
            break;

        detail->cbSize = sizeof (*detail);

        if (SetupDiGetDeviceInterfaceDetailW (set, &item, detail, size, NULL, NULL))
        {
            const ULONG length = (ULONG) wcslen (detail->DevicePath) + 1;

            if (out != NULL && needed + length < capacity)
                memcpy (out + needed, detail->DevicePath, length * sizeof (WCHAR));

            needed += length;
        }

        free (detail);
    }

    SetupDiDestroyDeviceInfoList (set);

    if (out != NULL && needed < capacity)
        out[needed] = 0;

    return needed + 1;   /* the list's closing null */
}

CONFIGRET WINAPI bridgeInterfaceListSize (PULONG length, LPGUID interfaceClass, DEVINSTID_W device, ULONG flags)
{
    (void) flags;

    if (length == NULL || interfaceClass == NULL)
        return CR_INVALID_POINTER;
    if (device != NULL)
        return CR_INVALID_DEVICE_ID;   /* hidapi never names a device */

    *length = listInterfaces (interfaceClass, NULL, 0);
    return *length != 0 ? CR_SUCCESS : CR_FAILURE;
}

CONFIGRET WINAPI bridgeInterfaceList (LPGUID interfaceClass, DEVINSTID_W device, PZZWSTR buffer, ULONG length, ULONG flags)
{
    (void) flags;

    if (buffer == NULL || interfaceClass == NULL)
        return CR_INVALID_POINTER;
    if (device != NULL)
        return CR_INVALID_DEVICE_ID;
    if (length == 0)
        return CR_BUFFER_SMALL;

    buffer[0] = 0;
    const ULONG needed = listInterfaces (interfaceClass, buffer, length);

    if (needed == 0)
        return CR_FAILURE;

    return needed <= length ? CR_SUCCESS : CR_BUFFER_SMALL;
}

CONFIGRET WINAPI bridgeInterfaceProperty (LPCWSTR path, const DEVPROPKEY* key, DEVPROPTYPE* type,
                                          PBYTE buffer, PULONG size, ULONG flags)
{
    (void) flags;

    if (path == NULL || key == NULL || type == NULL || size == NULL)
        return CR_INVALID_POINTER;

    /* The instance id is the one property hidapi reads from an interface. */
    if (memcmp (&key->fmtid, &instanceIdKey.fmtid, sizeof (GUID)) != 0 || key->pid != instanceIdKey.pid)
        return CR_NO_SUCH_VALUE;

    HDEVINFO set = SetupDiCreateDeviceInfoList (NULL, NULL);

    if (set == INVALID_HANDLE_VALUE)
        return CR_FAILURE;

    CONFIGRET result = CR_NO_SUCH_DEVICE_INTERFACE;
    SP_DEVICE_INTERFACE_DATA item;
    item.cbSize = sizeof (item);
    SP_DEVINFO_DATA device;
    device.cbSize = sizeof (device);
    WCHAR id[MAX_DEVICE_ID_LEN + 1];
    DWORD detailSize = 0;
    SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail = NULL;

    if (SetupDiOpenDeviceInterfaceW (set, path, 0, &item))
    {
        SetupDiGetDeviceInterfaceDetailW (set, &item, NULL, 0, &detailSize, NULL);
        detail = detailSize != 0 ? calloc (1, detailSize) : NULL;
    }

    if (detail != NULL)
    {
        detail->cbSize = sizeof (*detail);

        if (SetupDiGetDeviceInterfaceDetailW (set, &item, detail, detailSize, NULL, &device)
            && SetupDiGetDeviceInstanceIdW (set, &device, id, MAX_DEVICE_ID_LEN + 1, NULL))
        {
            const ULONG bytes = (ULONG) ((wcslen (id) + 1) * sizeof (WCHAR));
            *type = DEVPROP_TYPE_STRING;

            if (buffer == NULL || *size < bytes)
                result = CR_BUFFER_SMALL;
            else
            {
                memcpy (buffer, id, bytes);
                result = CR_SUCCESS;
            }

            *size = bytes;
        }

        free (detail);
    }

    SetupDiDestroyDeviceInfoList (set);
    return result;
}
