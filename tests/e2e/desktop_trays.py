#!/usr/bin/python3
"""The desktop app with the trays most desktops have: a StatusNotifierWatcher on the session bus (the
desktop_services.py stand-in), its menu driven over com.canonical.dbusmenu as a panel drives it, and
its window read through the accessibility bus. Run it in a private D-Bus session; it starts a private X
server (with no XEmbed tray) and makes its own HOME:

    dbus-run-session -- desktop_trays.py APP CLI TRAY_HOST

- a watcher there at start: the item registers, and the window opens as well (a start from a launcher
  must show something); the menu's entries in order; "Start at Login" writes a valid autostart entry
  and takes it away again; a restarted watcher gets the item again; "Quit Tarnwick Pair" ends the app;
- a watcher that comes 3 s after a --background start: no window meanwhile, not even when a second
  --background start comes, then the item; with none at all, the window once the start has waited for
  a tray;
- a watcher that comes after a normal start without a tray (under openbox): the item registers, and
  closing the window no longer quits;
- an XEmbed tray (TRAY_HOST) that comes after a normal start gets the icon, closing the window keeps the
  app, and once the tray has gone for good the window opens again;
- a pairing started, the window closed, the phone (CLI scan) scanning: the window comes forward on
  the matching-code screen, a notification names the phone and offers "Show", whose click hands the
  server's activation token to the window; the item's tooltip says it waits; once
  answered, the notification is taken back and the tooltip is plain again.

Exits 77 when a tool it needs is missing, non-zero with the reason at the first thing that is wrong."""

import os
import subprocess
import sys
import tempfile
import time

import desktop_app as desktop
import desktop_app_wayland as desktop_wayland
from desktop_app import MENU, Failure, wait_for

SERVICES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "desktop_services.py")
PHONE_KEY = ("ecdsa-sha2-nistp256 AAAAE2VjZHNhLXNoYTItbmlzdHAyNTYAAAAIbmlzdHAyNTYAAABBBIChFHtTD6yfmJ6Pq+cv4sIZxwvcP3qmR"
             "bqDpkJjwxJ7LBH2T0PV7YZ7psNBHWTum0xNcnlUDSIZvEu6Ou58DxI= tarnwick-tray0001\n")
PHONE_NAME = "Test phone"

Gio = GLib = None  # imported in main, after the check for the tools


class Service(desktop.Helper):
    """One of the stand-ins of desktop_services.py in a process of its own."""

    def __init__(self, kind):
        super().__init__(["/usr/bin/python3", SERVICES, kind], "the " + kind + " stand-in")


class Watcher(Service):
    def __init__(self):
        super().__init__("watcher")

    def item(self, what):
        line = self.next_line(lambda got: got.startswith("registered "), what)
        return TrayItem(line.split(" ", 1)[1])


class TrayItem:
    """The app's StatusNotifierItem as a panel sees it, and its menu over com.canonical.dbusmenu."""

    def __init__(self, service):
        self.service = service
        self.menu = self.get("Menu")

    def call(self, path, interface, method, arguments, reply):
        bus = Gio.bus_get_sync(Gio.BusType.SESSION)
        result = bus.call_sync(self.service, path, interface, method, arguments,
                               GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE, 10000, None)
        return result.unpack() if result else None

    def get(self, name):
        return self.call("/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                         GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", name)), "(v)")[0]

    def entries(self):
        """The menu's entries as (id, name, properties); a separator's name is "-"."""
        _, (_, _, children) = self.call(self.menu, "com.canonical.dbusmenu", "GetLayout",
                                        GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        return [(number, "-" if properties.get("type") == "separator" else properties.get("label"), properties)
                for number, properties, _ in children]

    def entry(self, name):
        found = [(number, properties) for number, label, properties in self.entries() if label == name]
        if not found:
            raise Failure('no entry "%s" in the tray menu' % name)
        return found[0]

    def click(self, name):
        self.call(self.menu, "com.canonical.dbusmenu", "Event",
                  GLib.Variant("(isvu)", (self.entry(name)[0], "clicked", GLib.Variant("i", 0), 0)), None)

    def ticked(self, name):
        return self.entry(name)[1].get("toggle-state") == 1


def quit_from_the_tray(item, process, entry="Quit Tarnwick Pair"):
    try:
        item.click(entry)
    except GLib.Error as error:  # the app may be gone before its answer reaches the bus
        if "NoReply" not in str(error) and "ServiceUnknown" not in str(error) and "Disconnected" not in str(error):
            raise
    desktop.ended(process, '"Quit Tarnwick Pair" from the tray')


def no_window(app, what):
    if desktop.frame(app):
        raise Failure("the window opened " + what)


def autostart_file():
    return os.path.join(os.environ["XDG_CONFIG_HOME"], "autostart", "tarnwick-pair.desktop")


def check_autostart_entry(app_path):
    validation = subprocess.run(["desktop-file-validate", autostart_file()], capture_output=True, text=True)
    if validation.returncode != 0:
        raise Failure("desktop-file-validate refuses the autostart entry: " + validation.stdout + validation.stderr)
    entry = GLib.KeyFile()
    entry.load_from_file(autostart_file(), GLib.KeyFileFlags.NONE)
    command = GLib.shell_parse_argv(entry.get_string("Desktop Entry", "Exec"))[1]
    if command != [os.path.realpath(app_path), "--background"]:
        raise Failure("the autostart entry runs %s" % command)
    if entry.get_string("Desktop Entry", "X-GNOME-Autostart-enabled") != "true":
        raise Failure("the autostart entry is not enabled")
    print("start at login: wrote", command)


def start_at_login(item, app_path):
    item.click("Start at Login")
    wait_for("the autostart entry", lambda: os.path.exists(autostart_file()))
    check_autostart_entry(app_path)
    wait_for('the tick at "Start at Login"', lambda: item.ticked("Start at Login"))
    item.click("Start at Login")
    wait_for("the autostart entry to go", lambda: not os.path.exists(autostart_file()))
    wait_for('no tick at "Start at Login"', lambda: not item.ticked("Start at Login"))
    print("start at login: removed the entry again")


def watcher_at_start(app_path):
    watcher = Watcher()

    def work(process):
        item = watcher.item("the app's item registering with the watcher")
        app = wait_for("the app on the accessibility bus", lambda: desktop.application(process.pid, with_windows=False))
        wait_for("the window at a plain start, beside the item", lambda: desktop.frame(app))
        names = [name for _, name, _ in item.entries()]
        if names != MENU:
            raise Failure("the tray menu holds %s, not %s" % (names, MENU))
        print("plain start with a tray: the window and the item; tray menu:", names)
        start_at_login(item, app_path)

        watcher.close()
        restarted = Watcher()
        try:
            item = restarted.item("the app's item registering again with a restarted watcher")
            print("restarted watcher: the item registered again")
            quit_from_the_tray(item, process)
        finally:
            restarted.close()

    try:
        desktop.run(app_path, work)
    finally:
        watcher.close()


def watcher_late_after_background_start(app_path):
    watchers = []

    def work(process):
        app = wait_for("the app on the accessibility bus", lambda: desktop.application(process.pid, with_windows=False))
        # The login starting it a second time leaves it as it is.
        desktop.second_start(app_path, process, "--background")
        # Three seconds without a tray, the window must stay closed all along.
        until = time.monotonic() + 3
        while time.monotonic() < until:
            no_window(app, "while a --background start waits for a tray")
            time.sleep(0.1)
        watchers.append(Watcher())
        item = watchers[0].item("the item registering with a watcher that came 3 s late")
        no_window(app, "when the tray came")
        print("--background: no window for 3 s, then the item registered")
        quit_from_the_tray(item, process)

    try:
        desktop.run(app_path, work, "--background")
    finally:
        for watcher in watchers:
            watcher.close()


def no_tray_after_background_start(app_path):
    def work(process):
        app = wait_for("the app on the accessibility bus", lambda: desktop.application(process.pid, with_windows=False))
        wait_for("the window, once a --background start has waited in vain for a tray", lambda: desktop.frame(app),
                 seconds=10 + desktop.DEADLINE)
        print("--background without a tray: the window opened after the wait")

    desktop.run(app_path, work, "--background")


def close_window(app):
    """Alt+F4, which the window manager turns into a close request."""
    wait_for("the window to have the focus", lambda: desktop.active(desktop.frame(app)))
    alt = 64  # Alt_L's keycode in the X server's default map
    desktop.pyatspi.Registry.generateKeyboardEvent(alt, None, desktop.pyatspi.KEY_PRESS)
    desktop.pyatspi.Registry.generateKeyboardEvent(0xffc1, None, desktop.pyatspi.KEY_SYM)  # F4
    desktop.pyatspi.Registry.generateKeyboardEvent(alt, None, desktop.pyatspi.KEY_RELEASE)
    wait_for("the window to close", lambda: not desktop.frame(app))


def watcher_after_a_normal_start(app_path):
    watchers = []

    def work(process):
        app = wait_for("the app on the accessibility bus", lambda: desktop.application(process.pid))
        wait_for("the window at start, as there is no tray", lambda: desktop.frame(app))
        watchers.append(Watcher())
        item = watchers[0].item("the item registering with a watcher that came after the start")
        close_window(app)
        # Still there and still answering: the menu opens the window again.
        item.click("Pair iPhone Or iPad…")
        wait_for("the window opened again from the tray", lambda: desktop.frame(app))
        print("late tray: the item registered, closing the window kept the app")
        quit_from_the_tray(item, process)

    try:
        desktop.run(app_path, work)
    finally:
        for watcher in watchers:
            watcher.close()


def xembed_tray_that_comes_and_goes(app_path, tray_host):
    trays = []

    def work(process):
        app = wait_for("the app on the accessibility bus", lambda: desktop.application(process.pid))
        wait_for("the window at start, as there is no tray", lambda: desktop.frame(app))
        trays.append(desktop.TrayHost(tray_host))
        trays[0].wait_for("docked", "no icon docked in an XEmbed tray that came after the start")
        close_window(app)
        trays.pop().close()
        wait_for("the window, once the tray has gone and not come back", lambda: desktop.frame(app),
                 seconds=10 + desktop.DEADLINE)
        print("XEmbed tray: the icon docked when it came, the window opened when it had gone")

    try:
        desktop.run(app_path, work)
    finally:
        for tray in trays:
            tray.close()


def click_the_notice(notifications, notice, app):
    """The server's click on "Show": its token reaches the window (as the startup id on X11)."""
    token = "notification-click-1_TIME777"
    shown = int(notice.split(" ")[1])
    Gio.bus_get_sync(Gio.BusType.SESSION).call_sync(
        "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "Click",
        GLib.Variant("(uss)", (shown, "default", token)), None, Gio.DBusCallFlags.NONE, 10000, None)
    window = wait_for("the app's window on the X server", lambda: desktop_wayland.x11_window("Tarnwick Pair"))
    wait_for("the notification's token on the window",
             lambda: desktop_wayland.xprop(window, "_NET_STARTUP_ID") == '_NET_STARTUP_ID(UTF8_STRING) = "%s"' % token)
    wait_for("the focus in the window", lambda: desktop.active(desktop.frame(app)))
    print("a click on \"Show\": the notification's token reached the window, which has the focus")


def phone_asks_while_the_window_is_closed(app_path, cli, key):
    watcher, notifications = Watcher(), Service("notifications")

    def work(process):
        item = watcher.item("the app's item")
        app = wait_for("the app on the accessibility bus", lambda: desktop.application(process.pid, with_windows=False))
        item.click("Pair iPhone Or iPad…")
        wait_for("the window", lambda: desktop.frame(app))
        desktop.press(app, "Pair iPhone Or iPad")
        link_node = wait_for("the pairing link", lambda: desktop.labelled(app, lambda t: t.startswith("tarnwick://")))
        link = link_node.name if link_node.name.startswith("tarnwick://") else desktop.text_of(link_node)
        close_window(app)

        phone = desktop.Phone(cli, link, key)
        try:
            code = phone.matching_code()
            shown = wait_for("the window back with the matching code",
                             lambda: desktop.frame(app) and desktop.labelled(app, lambda t: t == "Matching Code " + code))
            print("phone asked: the window came forward showing", shown.name)
            notice = notifications.next_line(lambda got: got.startswith("notify "), "a notification")
            if PHONE_NAME not in notice or not notice.endswith("\tdefault,Show"):
                raise Failure("the notification does not name the phone, or has no action \"Show\": " + notice)
            print("phone asked: notification", repr(notice))
            click_the_notice(notifications, notice, app)
            tooltip = item.get("ToolTip")[2]
            if "waiting for approval" not in tooltip:
                raise Failure("the tray tooltip says " + repr(tooltip))
            print("phone asked: tooltip", repr(tooltip))
            # Answered: the notice has had its day, the tooltip is the app's name again.
            desktop.press(app, "Codes Don't Match")
            notifications.next_line(lambda got: got.startswith("close "), "the notification taken back once answered")
            wait_for("the plain tooltip", lambda: item.get("ToolTip")[2] == "Tarnwick Pair")
            print("answered: the notification was taken back, the tooltip is plain again")
        finally:
            phone.close()
        quit_from_the_tray(item, process)

    try:
        desktop.run(app_path, work)
    finally:
        watcher.close()
        notifications.close()


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    app_path, cli, tray_host = sys.argv[1:]
    missing = desktop.missing_tool(("Xvfb", "openbox", "xprop", "desktop-file-validate"))
    if missing:
        print("SKIPPED:", missing, "is missing; run scripts/setup")
        return 77
    global Gio, GLib
    from gi.repository import Gio, GLib
    with tempfile.TemporaryDirectory() as home:
        os.environ.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                          TARNWICK_PAIR_CONFIG=os.path.join(home, "pair.json"))
        with open(os.environ["TARNWICK_PAIR_CONFIG"], "w") as config:
            config.write('{"servers": [{"name": "Never reached", "ssh": ["never-reached"], "user": "nobody", '
                         '"hosts": ["192.0.2.1"]}]}')
        key = os.path.join(home, "phone.pub")
        with open(key, "w") as phone_key:
            phone_key.write(PHONE_KEY)

        def steps():
            with desktop.XServer():
                import pyatspi
                desktop.pyatspi = pyatspi
                watcher_at_start(app_path)
                watcher_late_after_background_start(app_path)
                no_tray_after_background_start(app_path)
                with desktop.WindowManager():
                    watcher_after_a_normal_start(app_path)
                    xembed_tray_that_comes_and_goes(app_path, tray_host)
                    phone_asks_while_the_window_is_closed(app_path, cli, key)

        return desktop.exit_status(steps)


if __name__ == "__main__":
    sys.exit(main())
