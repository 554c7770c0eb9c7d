#!/usr/bin/python3
"""Stand-ins for two services of a desktop session, on the session bus, for the desktop app's tests:

    desktop_services.py watcher         a StatusNotifierWatcher with a host, as a panel's tray runs it
    desktop_services.py notifications   a notification service
    desktop_services.py reports         org.tarnwick.ShellReports, where a KWin script reports what it saw

Each prints "ready" once it owns its name, then a line for each call it takes: "registered SERVICE"
for an item (SERVICE as the item gave it), "notify ID SUMMARY<TAB>BODY<TAB>ACTIONS" for a notification
(the actions' keys and names, comma-separated), "close ID" when one is taken back. The notification
service's own Click(ID, ACTION, TOKEN) plays a user's click: ActivationToken, then ActionInvoked, "report TEXT" for a report. Runs until killed."""

import sys

from gi.repository import Gio, GLib

# Qt reads IsStatusNotifierHostRegistered through the introspection data, so it must be listed.
WATCHER = ("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", """
<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
</interface></node>""")

NOTIFICATIONS = ("org.freedesktop.Notifications", "/org/freedesktop/Notifications", """
<node><interface name="org.freedesktop.Notifications">
  <method name="Notify">
    <arg name="app_name" type="s" direction="in"/><arg name="replaces_id" type="u" direction="in"/>
    <arg name="app_icon" type="s" direction="in"/><arg name="summary" type="s" direction="in"/>
    <arg name="body" type="s" direction="in"/><arg name="actions" type="as" direction="in"/>
    <arg name="hints" type="a{sv}" direction="in"/><arg name="expire_timeout" type="i" direction="in"/>
    <arg name="id" type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg name="id" type="u" direction="in"/></method>
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
  </method>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  <signal name="ActivationToken"><arg type="u"/><arg type="s"/></signal>
  <!-- the tests' own: what the service does when the user clicks an action -->
  <method name="Click">
    <arg name="id" type="u" direction="in"/><arg name="action" type="s" direction="in"/><arg name="token" type="s" direction="in"/>
  </method>
</interface></node>""")


REPORTS = ("org.tarnwick.ShellReports", "/", """
<node><interface name="org.tarnwick.ShellReports">
  <method name="Report"><arg name="text" type="s" direction="in"/></method>
</interface></node>""")


def say(line):
    print(line, flush=True)


class Watcher:
    def __init__(self):
        self.items = []

    def call(self, connection, method, arguments):
        if method == "RegisterStatusNotifierItem":
            self.items.append(arguments[0])
            say("registered " + arguments[0])
            connection.emit_signal(None, WATCHER[1], WATCHER[0], "StatusNotifierItemRegistered",
                                   GLib.Variant("(s)", (arguments[0],)))
        return None

    def property(self, name):
        return {"RegisteredStatusNotifierItems": GLib.Variant("as", self.items),
                "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
                "ProtocolVersion": GLib.Variant("i", 0)}.get(name)


class Notifications:
    def __init__(self):
        self.last = 0

    def call(self, connection, method, arguments):
        if method == "Notify":
            self.last += 1
            shown = arguments[1] or self.last
            say("notify %d %s\t%s\t%s" % (shown, arguments[3], arguments[4], ",".join(arguments[5])))
            return GLib.Variant("(u)", (shown,))
        if method == "Click":  # the token first: servers send ActivationToken before ActionInvoked
            shown, action, token = arguments
            connection.emit_signal(None, NOTIFICATIONS[1], NOTIFICATIONS[0], "ActivationToken", GLib.Variant("(us)", (shown, token)))
            connection.emit_signal(None, NOTIFICATIONS[1], NOTIFICATIONS[0], "ActionInvoked", GLib.Variant("(us)", (shown, action)))
            return None
        if method == "CloseNotification":
            say("close %d" % arguments[0])
            return None
        if method == "GetCapabilities":
            return GLib.Variant("(as)", (["body"],))
        return GLib.Variant("(ssss)", ("stand-in", "tests", "1", "1.2"))

    def property(self, _):
        return None


class Reports:
    def call(self, _connection, _method, arguments):
        say("report " + arguments[0].replace("\n", " "))
        return None

    def property(self, _):
        return None


def serve(name, path, xml, service):
    interface = Gio.DBusNodeInfo.new_for_xml(xml).interfaces[0]

    def on_call(connection, _sender, _path, _interface, method, arguments, invocation):
        invocation.return_value(service.call(connection, method, arguments.unpack()))

    def on_property(_connection, _sender, _path, _interface, name):
        return service.property(name)

    def on_bus(connection, _name):
        connection.register_object(path, interface, on_call, on_property, None)

    loop = GLib.MainLoop()
    Gio.bus_own_name(Gio.BusType.SESSION, name, Gio.BusNameOwnerFlags.NONE, on_bus,
                     lambda *_: say("ready"), lambda *_: loop.quit())
    loop.run()
    return 1  # the name was lost, or never had


def main():
    services = {"watcher": (WATCHER, Watcher), "notifications": (NOTIFICATIONS, Notifications),
                "reports": (REPORTS, Reports)}
    if len(sys.argv) != 2 or sys.argv[1] not in services:
        print(__doc__, file=sys.stderr)
        return 2
    (name, path, xml), kind = services[sys.argv[1]]
    return serve(name, path, xml, kind())


if __name__ == "__main__":
    sys.exit(main())
