#!/usr/bin/python3
"""The desktop app on the desktops' real shells, started headless (desktop_shells.py), driven from
outside: the shell's own view of its windows, focus, top bar and notifications, and the app's
accessibility bus. Run it in a private D-Bus session:

    dbus-run-session -- desktop_on_shells.py gnome|kwin wayland|x11 APP CLI PARAMETERS.json ENTRY SCREENSHOTS

PARAMETERS is desktop_askpass.py's (the sshd fixture's servers, among them PwBox and PwTwo that accept
only their password and NewBox that is missing from known_hosts); ENTRY is the app's launcher entry,
installed for the shell with an Exec line that runs APP in this test's home. The app runs natively on
Wayland, or as an X11 client of the shell's Xwayland.

GNOME Shell with its AppIndicator extension:
- a plain start shows the window, with the app's item in the extension's watcher and in the top bar;
- a second start from a GTK app's launch (gtk_launcher.py, clicked) brings the window over the launcher
  with the focus;
- closed, the window comes back with the focus by a click on the top bar item and its menu's "Pair
  iPhone Or iPad…";
- a pairing through the window: each of ssh's questions comes in a dialog titled after its server, in
  front with the focus; the passwords are typed on the shell's keyboard; the phone then logs in;
- a phone asking while the window is closed and another app has the focus: a notification in the
  shell names it, and a click on it brings the window with the focus on the matching code;
- --background: the item, and no window.
Each askpass dialog is, to the shell, in front with the focus and cannot be maximised; on X11 it is a
dialog.
KWin: the window at start, a second start from a GTK launch focuses it, and each askpass dialog has its
own title and the focus (answered through the accessibility bus; the test has no keyboard there).

Screenshots of the app and of its first questions on the shell go to SCREENSHOTS, in the look the
shells give an app by default. Prints what it saw;
exits 77 when a shell is missing or cannot start here, non-zero with the reason at the first thing that
is wrong."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

import desktop_app as desktop
import desktop_askpass as asking
from desktop_app import Failure, wait_for
from desktop_shells import GnomeShell, KWin, NoScreenshot, Unavailable

LAUNCHER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gtk_launcher.py")
PHONE_NAME = "Test phone"


def app_windows(shell, pid):
    return [window for window in shell.windows() if window["pid"] == pid]


def main_window(shell, pid):
    return next((window for window in app_windows(shell, pid) if window["title"] == "Tarnwick Pair"), None)


def focus_on(shell, pid, title, what):
    """Waits until the shell's focus is in the process's window with this title."""
    def found():
        focused = shell.focused()
        return focused if focused and focused["pid"] == pid and focused["title"] == title else None
    try:
        return wait_for(what, found)
    except Failure:
        raise Failure("%s; the focus is in %s" % (what, shell.focused()))


def above(shell, pid, other_pid):
    """Whether the process's top window is higher in the stack than the other process's."""
    order = [window["pid"] for window in shell.windows()]
    return pid in order and other_pid in order and order.index(pid) < order.index(other_pid)


def launcher_command(app_path):
    return [app_path, "--host", "127.0.0.1"]


def other_app(shell, entry, app_path):
    """Another app's window (the GTK launcher's) in front, with the focus."""
    # It runs until its standard input closes.
    launcher = desktop.Helper(["/usr/bin/python3", LAUNCHER, entry, *launcher_command(app_path)], "the GTK launcher",
                              stdin=subprocess.PIPE)
    try:
        focus_on(shell, launcher.process.pid, "Launcher", "the focus in the launcher")
    except Failure:
        close_helper(launcher)
        raise
    return launcher


def close_helper(helper):
    helper.process.stdin.close()
    helper.process.wait(10)


def start_from_a_gtk_launch(shell, app_path, entry, process, click):
    """Another app (the GTK launcher) in front with the focus; then its launch of a second start."""
    launcher = other_app(shell, entry, app_path)
    try:
        wait_for("the launcher in front of the app's window", lambda: above(shell, launcher.process.pid, process.pid))
        if click:  # a user's click: the launch context's proof
            shell.point_at(*shell.window_centre(launcher.process.pid))
            launcher.wait_for("pointer in", "the pointer did not reach the launcher's button")
            shell.press()
        else:
            launcher.process.stdin.write(b"launch\n")
            launcher.process.stdin.flush()
        started = launcher.next_line(lambda got: got.startswith("launched"), "the GTK launcher started nothing")
        if started == "launched":
            raise Failure("the GTK launch context gave the start no startup id or token")
        focus_on(shell, process.pid, "Tarnwick Pair", "the app's window focused after a second start from a GTK launch")
        wait_for("the app's window above the launcher", lambda: above(shell, process.pid, launcher.process.pid))
        if process.poll() is not None:
            raise Failure("the running app ended when started again")
        print("GTK launch (%s): the running window came over the launcher with the focus" % started.split(" ", 1)[1][:24])
    finally:
        close_helper(launcher)


def close_window(shell, pid):
    """The window manager's close, as the title bar's button asks it."""
    shell.close_window(pid, "Tarnwick Pair")
    wait_for("the window to close", lambda: main_window(shell, pid) is None)


def tray_item(shell, pid):
    """The AppIndicator extension's item of the app: registered with its watcher by a bus name that
    the app's process owns, and shown in the top bar."""
    from gi.repository import Gio, GLib
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)

    def owner(name):
        return bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "GetConnectionUnixProcessID", GLib.Variant("(s)", (name,)), GLib.VariantType("(u)"),
                             Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]

    def registered():
        items = bus.call_sync("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties",
                              "Get", GLib.Variant("(ss)", ("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems")),
                              GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
        # Each entry is the item's bus name and object path, "NAME@/PATH" here ("NAME/PATH" elsewhere).
        return [item for item in items if owner(item.replace("@/", "/").split("/", 1)[0]) == pid]

    wait_for("the app's item registered with the AppIndicator extension's watcher", registered)

    def shown():
        return next((item for item in shell.tray_items()
                     if item.get("busName") and item["shown"] and owner(item["busName"]) == pid), None)

    item = wait_for("the app's item in the top bar", shown)
    print("top bar: the app's item %r (%s)" % (item["title"], item["status"]))
    return item


def settled(what, read):
    """What `read` gives once it has come to rest: the same twice in a row (menus and banners slide in)."""
    seen = []

    def rested():
        seen.append(read())
        return seen[-1] if seen[-1] and len(seen) > 1 and seen[-2] == seen[-1] else None

    return wait_for(what, rested)


def placed_menu(shell, bus_name):
    entries = shell.tray_menu(bus_name)
    return entries if entries and all(None not in entry["centre"] for entry in entries) else None


def reopen_from_the_top_bar(shell, pid):
    close_window(shell, pid)
    item = tray_item(shell, pid)
    shell.click(*item["centre"])
    wait_for("the item's menu open after a click", lambda: next(
        (i for i in shell.tray_items() if i.get("busName") == item["busName"] and i["menuOpen"]), None))
    entries = settled("the menu in its place", lambda: placed_menu(shell, item["busName"]))
    labels = [entry["label"] for entry in entries]
    if labels[:3] != desktop.MENU[:3]:
        raise Failure("the top bar menu holds %s" % labels)
    shell.click(*entries[0]["centre"])
    focus_on(shell, pid, "Tarnwick Pair", "the window focused after a click on \"Pair iPhone Or iPad…\"")
    print("top bar: a click on the icon, then on \"Pair iPhone Or iPad…\", brought the window with the focus")


def answer_by_keyboard(shell, parameters, app_pid, plan, type_keys, shoot):
    """Answers each question dialog as it comes: in front, with the focus, titled after its server. A
    password is typed on the shell's keyboard (or set through the accessibility bus where the test has
    none); a host key is trusted with the dialog's button."""
    pending = {server: list(actions) for server, actions in plan.items()}
    while any(pending.values()):
        window = asking.wait_for_dialogs("a question dialog", parameters, app_pid, lambda windows: len(windows) == 1)[0]
        server, _ = asking.server_asking(parameters, window)
        if not pending.get(server):
            raise Failure("an unexpected question from " + server)
        action = pending[server].pop(0)
        password = action == "password"
        title = ("Password for %s" if password else "Trust %s?") % server
        dialog = focus_on(shell, window.get_process_id(), title, 'the dialog "%s" focused' % title)
        # A Wayland window cannot say that it is a dialog without a parent window of its own process;
        # its fixed size still takes the maximising away. Whether a dialog without a parent may be
        # minimised is the window manager's call (GNOME Shell: no, KWin: yes).
        if dialog["maximizable"] or (desktop.qt_platform == "xcb" and not dialog["dialog"]):
            raise Failure('the window manager takes "%s" for no dialog: %s' % (title, dialog))
        if not above(shell, window.get_process_id(), app_pid):
            raise Failure('the dialog "%s" is behind the app\'s window' % title)
        shoot(server)
        if password and type_keys:
            shell.type_text(parameters.password)
        elif password:
            field = desktop.first(window, lambda n: n.getRole() == desktop.pyatspi.ROLE_PASSWORD_TEXT)
            field.queryEditableText().setTextContents(parameters.password)
            desktop.press(window, "OK")
        else:
            desktop.press(window, "Trust This Server")
        print('question "%s": in front with the focus, %s; answered %s'
              % (title, "can be minimised" if dialog["minimizable"] else "cannot be minimised or maximised",
                 "by typing" if password and type_keys else "with its button"))
        asking.wait_for_dialogs(server + "'s question to close", parameters, app_pid, lambda windows: window not in windows)


def pair_with_questions(shell, parameters, app, process, cli, type_keys, screenshot_name):
    key = parameters.keys[0]
    phone = asking.start_pairing(app, cli, key)

    def shoot(server):
        if server in ("PwBox", "NewBox"):
            screenshot(shell, screenshot_name + "-" + server)

    try:
        answer_by_keyboard(shell, parameters, process.pid,
                           {"PwBox": ["password"], "PwTwo": ["password"], "NewBox": ["trust"]}, type_keys, shoot)
        phone.servers()
    finally:
        phone.close()
    outcome = wait_for("the done screen", lambda: desktop.labelled(app, lambda t: t == desktop.SUCCESS or t.startswith("Paired")))
    if (outcome.name or desktop.text_of(outcome)) != desktop.SUCCESS:
        raise Failure("the pairing ended with: %s\n%s" % (outcome.name, asking.log_text(app)))
    asking.expect_logins(parameters, key, ["Fixture", "PwBox", "PwTwo", "NewBox"], True)
    print("paired through the window on the shell; the typed passwords reached ssh")


def phone_asks_while_closed(shell, app, process, cli, key, entry, app_path):
    desktop.press(app, "Pair iPhone Or iPad")
    link_node = wait_for("the pairing link", lambda: desktop.labelled(app, lambda t: t.startswith("tarnwick://")))
    link = link_node.name if link_node.name.startswith("tarnwick://") else desktop.text_of(link_node)
    close_window(shell, process.pid)
    # The user works in another app meanwhile.
    other = other_app(shell, entry, app_path)
    phone = desktop.Phone(cli, link, key + ".pub")
    try:
        code = phone.matching_code()
        notice = wait_for("a notification naming the phone", lambda: next(
            (n for n in shell.notifications() if PHONE_NAME in n["title"]), None))
        print("notification in the shell: %r, %r (from %s)" % (notice["title"], notice["body"], notice["source"]))
        # The user stays in the other app (the window may have come forward by itself meanwhile).
        def back_in_the_other_app():
            shell.activate_window(other.process.pid)
            focused = shell.focused()
            return focused and focused["pid"] == other.process.pid

        wait_for("the focus back in the other app", back_in_the_other_app)
        banner = settled("the notification's banner on screen", shell.notification_banner)
        shell.click(*banner)
        focus_on(shell, process.pid, "Tarnwick Pair", "the window focused after a click on the notification")
        wait_for("the app's window above the other app's", lambda: above(shell, process.pid, other.process.pid))
        wait_for("the matching code " + code, lambda: desktop.labelled(app, lambda t: t == "Matching Code " + code))
        print("a click on the notification brought the window with the focus on the matching code", code)
        desktop.press(app, "Codes Don't Match")
    finally:
        phone.close()
        close_helper(other)


def screenshot(shell, name):
    path = os.path.join(shell.screenshots, name + ".png")
    try:
        shell.screenshot(path)
    except NoScreenshot as reason:
        print("screenshot: no %s: %s" % (name, reason))
        return
    print("screenshot:", path)


def on_gnome(shell, platform, app_path, cli, parameters, entry):
    def plain_start(process):
        app = wait_for("the app on the accessibility bus", lambda: desktop.application(process.pid))
        tray_item(shell, process.pid)
        wait_for("the window at a plain start, beside the top bar item", lambda: main_window(shell, process.pid))
        focus_on(shell, process.pid, "Tarnwick Pair", "the focus in the window at start")
        print("plain start: the window, with the focus, and the item in the top bar")
        screenshot(shell, "gnome-%s" % platform)
        start_from_a_gtk_launch(shell, app_path, entry, process, click=True)
        reopen_from_the_top_bar(shell, process.pid)
        pair_with_questions(shell, parameters, app, process, cli, True, "gnome-%s" % platform)
        phone_asks_while_closed(shell, app, process, cli, parameters.keys[1], entry, app_path)

    def background_start(process):
        tray_item(shell, process.pid)
        until = time.monotonic() + 3
        while time.monotonic() < until:
            if app_windows(shell, process.pid):
                raise Failure("a --background start showed a window")
            time.sleep(0.2)
        print("--background: the item in the top bar, no window")

    desktop.run(app_path, plain_start)
    desktop.run(app_path, background_start, "--background")


def on_kwin(shell, platform, app_path, cli, parameters, entry):
    def work(process):
        app = wait_for("the app on the accessibility bus", lambda: desktop.application(process.pid))
        focus_on(shell, process.pid, "Tarnwick Pair", "the window focused at start")
        print("plain start: the window, with the focus")
        screenshot(shell, "kwin-%s" % platform)
        start_from_a_gtk_launch(shell, app_path, entry, process, click=False)
        pair_with_questions(shell, parameters, app, process, cli, False, "kwin-%s" % platform)

    desktop.run(app_path, work)


def installed_entry(entry, share, app_path):
    """The launcher entry where the shell looks, running the app with this test's home and server list."""
    folder = os.path.join(share, "applications")
    os.makedirs(folder, exist_ok=True)
    from gi.repository import GLib
    keys = GLib.KeyFile()
    keys.load_from_file(entry, GLib.KeyFileFlags.KEEP_TRANSLATIONS)
    command = ["env", "HOME=" + os.environ["HOME"], "TARNWICK_PAIR_CONFIG=" + os.environ["TARNWICK_PAIR_CONFIG"],
               "QT_QPA_PLATFORM=" + desktop.qt_platform, *launcher_command(app_path)]
    keys.set_string("Desktop Entry", "Exec", " ".join(GLib.shell_quote(part) for part in command))
    if "TryExec" in keys.get_keys("Desktop Entry")[0]:
        keys.remove_key("Desktop Entry", "TryExec")
    path = os.path.join(folder, os.path.basename(entry))
    keys.save_to_file(path)
    return path


def main():
    if len(sys.argv) != 8 or sys.argv[1] not in ("gnome", "kwin") or sys.argv[2] not in ("wayland", "x11"):
        print(__doc__, file=sys.stderr)
        return 2
    which, platform, app_path, cli, parameters_path, entry, screenshots = sys.argv[1:]
    program = {"gnome": "gnome-shell", "kwin": "kwin_wayland"}[which]
    missing = desktop.missing_tool((program, "Xwayland", "dbus-daemon", "gsettings"))
    if missing:
        print("SKIPPED:", missing, "is missing; run scripts/setup")
        return 77
    parameters = asking.Parameters(parameters_path, app_path)
    os.makedirs(screenshots, exist_ok=True)
    share = tempfile.mkdtemp(prefix="tarnwick-share-")
    desktop.qt_platform = "wayland" if platform == "wayland" else "xcb"
    # Also for the starts that other programs make (the GTK launcher's).
    os.environ.update(QT_QPA_PLATFORM=desktop.qt_platform, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    installed = installed_entry(entry, share, app_path)

    def steps():
        shell = GnomeShell(share) if which == "gnome" else KWin()
        with shell:
            import pyatspi  # once the shell runs, so that the accessibility bus is the one it started
            desktop.pyatspi = pyatspi
            shell.use(platform)
            shell.screenshots = screenshots
            (on_gnome if which == "gnome" else on_kwin)(shell, platform, app_path, cli, parameters, installed)

    try:
        return desktop.exit_status(steps)
    except Unavailable as reason:
        print("SKIPPED:", reason)
        return 77
    finally:
        shutil.rmtree(share, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
