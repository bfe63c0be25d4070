/* A stand-in cfgmgr32.dll for running the Windows build under Wine 8.0 with
   the system's HID stack; used only by the tests, never shipped.

   hidapi's Windows backend looks up six functions of cfgmgr32.dll by name
   when it starts (hid_init), and fails to start if one is missing. In Wine
   8.0's cfgmgr32.dll:
     CM_Locate_DevNodeW, CM_Get_Parent, CM_Get_DevNode_PropertyW
         are setupapi's (this library forwards them the same way, see
         cfgmgr32.def); CM_Locate_DevNodeW returns CR_FAILURE (19), so hidapi
         reads no hardware ids: the interface number stays 0 and the bus type
         unknown (the device table names no interface, so the program does
         not need them);
     CM_Get_Device_Interface_PropertyW
         is not exported, so hid_init fails;
     CM_Get_Device_Interface_List_SizeW
         is a stub: "fixme:setupapi:CM_Get_Device_Interface_List_SizeW ...
         stub", returns CR_FAILURE (19), so hid_enumerate finds nothing;
     CM_Get_Device_Interface_ListW
         is not implemented: calling it ends the process ("Call from ... to
         unimplemented function cfgmgr32.dll.CM_Get_Device_Interface_ListW,
         aborting").
   This library provides those three over SetupDi, which Wine implements,
   for what hidapi asks of them: the paths of the present interfaces of one
   class, and the instance id behind an interface path.

   The test script puts it in place of cfgmgr32.dll in the system folder of a
   Wine prefix of the tests' own and has only the programs it runs there load
   it (an application default, cfgmgr32=native,builtin); the folder of the
   program under test holds what ships, nothing more. */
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

    return needed + 1; /* the list's closing null */
}

CONFIGRET WINAPI bridgeInterfaceListSize (PULONG length, LPGUID interfaceClass, DEVINSTID_W device, ULONG flags)
{
    (void) flags;

    if (length == NULL || interfaceClass == NULL)
        return CR_INVALID_POINTER;
    if (device != NULL)
        return CR_INVALID_DEVICE_ID; /* hidapi never names a device */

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

/* The instance id of the device behind a present interface path, looked up
   among the interfaces of the class the path ends with ("...#{guid}"):
   Wine 8.0's SetupDiOpenDeviceInterfaceW, which would open the path
   directly, is a stub. False when no present interface has that path. */
static BOOL instanceIdOf (LPCWSTR path, WCHAR* id, DWORD capacity)
{
    const WCHAR* brace = wcsrchr (path, L'{');
    GUID c;
    unsigned int d[11];

    if (brace == NULL
        || swscanf (brace, L"{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &d[0], &d[1], &d[2], &d[3], &d[4],
                    &d[5], &d[6], &d[7], &d[8], &d[9], &d[10])
               != 11)
        return FALSE;

    c.Data1 = d[0];
    c.Data2 = (unsigned short) d[1];
    c.Data3 = (unsigned short) d[2];
    for (int i = 0; i < 8; ++i)
        c.Data4[i] = (unsigned char) d[3 + i];

    HDEVINFO set = SetupDiGetClassDevsW (&c, NULL, NULL, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);

    if (set == INVALID_HANDLE_VALUE)
        return FALSE;

    BOOL found = FALSE;
    SP_DEVICE_INTERFACE_DATA item;
    item.cbSize = sizeof (item);

    for (DWORD i = 0; ! found && SetupDiEnumDeviceInterfaces (set, NULL, &c, i, &item); ++i)
    {
        DWORD size = 0;
        SetupDiGetDeviceInterfaceDetailW (set, &item, NULL, 0, &size, NULL);
        SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail = size != 0 ? calloc (1, size) : NULL;

        if (detail == NULL)
            continue;

        detail->cbSize = sizeof (*detail);
        SP_DEVINFO_DATA device;
        device.cbSize = sizeof (device);

        if (SetupDiGetDeviceInterfaceDetailW (set, &item, detail, size, NULL, &device)
            && _wcsicmp (detail->DevicePath, path) == 0)
            found = SetupDiGetDeviceInstanceIdW (set, &device, id, capacity, NULL);

        free (detail);
    }

    SetupDiDestroyDeviceInfoList (set);
    return found;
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

    WCHAR id[MAX_DEVICE_ID_LEN + 1];

    if (! instanceIdOf (path, id, MAX_DEVICE_ID_LEN + 1))
        return CR_NO_SUCH_DEVICE_INTERFACE;

    const ULONG bytes = (ULONG) ((wcslen (id) + 1) * sizeof (WCHAR));
    const ULONG room = *size;
    *type = DEVPROP_TYPE_STRING;
    *size = bytes;

    if (buffer == NULL || room < bytes)
        return CR_BUFFER_SMALL;

    memcpy (buffer, id, bytes);
    return CR_SUCCESS;
}
