'''logind as python3-dbusmock's template has it, with a policy that refuses
part of what the update guard asks for: the whole set at once, the lid
switch in any mode, and a blocking shutdown inhibitor (a delay is granted).
'''

import dbus

from dbusmock.templates.logind import *   # noqa: F401,F403  the template, its methods and load()
from dbusmock.templates import logind


@dbus.service.method(MAIN_IFACE, in_signature='ssss', out_signature='h')   # noqa: F405
def Inhibit(self, what, who, why, mode):
    if ':' in what or what == 'handle-lid-switch' or (what == 'shutdown' and mode == 'block'):
        raise dbus.exceptions.DBusException('Permission denied',
                                            name='org.freedesktop.DBus.Error.AccessDenied')
    return logind.Inhibit(self, what, who, why, mode)
