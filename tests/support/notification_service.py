#!/usr/bin/python3
# A desktop's notification service, as small as a test needs: it takes the session bus name, prints
# each notification it is given ("summary|body|action,label,action,label"), and presses the notification's
# first button at once, as a user clicking it would. Its capabilities are its arguments ("body-markup":
# it reads markup in bodies), "actions body" when none are given.
import sys
from gi.repository import Gio, GLib

INTERFACE = '''
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>'''
PATH = '/org/freedesktop/Notifications'
NAME = 'org.freedesktop.Notifications'
next_id = [41]


def press(connection, notification, action):
    connection.emit_signal(None, PATH, NAME, 'ActionInvoked', GLib.Variant('(us)', (notification, action)))
    return False


def call(connection, sender, path, interface, method, parameters, invocation):
    if method == 'GetCapabilities':
        invocation.return_value(GLib.Variant('(as)', (sys.argv[1:] or ['actions', 'body'],)))
        return
    _, _, _, summary, body, actions, _, _ = parameters.unpack()
    next_id[0] += 1
    print(summary + '|' + body + '|' + ','.join(actions), flush=True)
    invocation.return_value(GLib.Variant('(u)', (next_id[0],)))
    if actions:
        GLib.timeout_add(200, press, connection, next_id[0], actions[0])


def acquired(connection, name):
    print('ready', flush=True)


def bus_up(connection, name):
    connection.register_object(PATH, Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0], call, None, None)


Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, bus_up, acquired, lambda *a: sys.exit(1))
GLib.MainLoop().run()
