#!/usr/bin/python3
"""Drives the desktop app from outside, as a screen reader or a GUI test tool would: through the
accessibility bus. Run it in a private D-Bus session; it starts a private X server of its own:

    dbus-run-session -- desktop_app.py APP CLI PHONE_KEY.pub TRAY_HOST COVER_WINDOW

First with a system tray (TRAY_HOST): the window stays closed at a --background start (as at login), a
click on the tray icon opens the menu whose first entry opens the window, `CLI add` and `CLI remove` show
in it without a reload, a second start hands over to the running app, the window pairs a phone (`CLI
scan`), "Remove From Servers" asks first (its "Cancel" keeps the device, its "Remove" takes the key off the
server) and Ctrl+Q quits. Then without a tray, once on the bare X server and
once under a window manager (openbox): the window opens at start with the app's menu, comes in front
of another application's window (COVER_WINDOW) at a second start (under the window manager with the
focus), and the menu's "Quit Tarnwick Pair" quits. The app must find its server list through
HOME / TARNWICK_PAIR_CONFIG. Prints what it saw; exits non-zero with the reason at the
first thing that is wrong."""

import importlib.util
import os
import pty
import re
import select
import shutil
import subprocess
import sys
import time

pyatspi = None  # imported once the X server runs, so the accessibility bus starts knowing it

SUCCESS = "Paired. On your iPhone or iPad, tap a server and look at it to connect."
DEADLINE = 30
# The app's menu, in the window's menu bar or the tray; "-" is a separator.
MENU = ["Pair iPhone Or iPad…", "Reload Server List", "Start at Login", "-", "Quit Tarnwick Pair"]


class Failure(Exception):
    pass


class XServer:
    """Xvfb on a display it picks itself, so parallel runs never share one."""

    def __enter__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp",
                                         "-screen", "0", "1280x1024x24"], pass_fds=(write,),
                                        stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as numbers:
            number = numbers.readline().strip()
        if not number:
            raise Failure("Xvfb did not start")
        os.environ["DISPLAY"] = ":" + number
        # The accessibility bus and registry are started by D-Bus on first use; they need the display
        # too (the registry types keys through it).
        subprocess.run(["dbus-update-activation-environment", "DISPLAY=" + os.environ["DISPLAY"]], check=True)
        return self

    def __exit__(self, *_):
        self.process.terminate()
        self.process.wait(10)


# The app under test; a wait ends early when it has gone.
app_process = None


def wait_for(what, find, seconds=DEADLINE):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if app_process is not None and app_process.poll() is not None:
            raise Failure("the app ended (status %d) while waiting for %s" % (app_process.returncode, what))
        try:
            found = find()
        except Exception:  # the tree changes under us while a screen is replaced
            found = None
        if found:
            return found
        time.sleep(0.1)
    raise Failure("timed out waiting for " + what)


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except NotImplementedError:
        return ""


def nodes(root):
    pending = [root]
    while pending:
        node = pending.pop()
        if node is None:
            continue
        yield node
        pending.extend(node.getChildAtIndex(i) for i in range(node.childCount))


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def first(root, test):
    return next((node for node in nodes(root) if showing(node) and test(node)), None)


def application(pid, with_windows=True):
    return next((app for app in applications_of({pid}) if app.childCount > 0 or not with_windows), None)


def applications_of(pids):
    desktop = pyatspi.Registry.getDesktop(0)
    apps = (desktop.getChildAtIndex(i) for i in range(desktop.childCount))
    return [app for app in apps if app is not None and app.get_process_id() in pids]


def button(app, name):
    return first(app, lambda n: n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == name
                 and n.getState().contains(pyatspi.STATE_ENABLED))


def press(app, name):
    found = wait_for('an enabled button "%s"' % name, lambda: button(app, name))
    found.queryAction().doAction(0)


def labelled(app, test):
    return first(app, lambda n: test(n.name) or test(text_of(n)))


# Qt's platform plugin for the app; desktop_app_wayland.py runs the same steps on "wayland".
qt_platform = "xcb"


def start_app(path, *arguments, **launch_env):
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM=qt_platform, **launch_env)
    return subprocess.Popen([path, "--host", "127.0.0.1", *arguments], env=env)


class Phone:
    """`tarnwick-pair scan` on a terminal of its own, so it reports the matching code as it prints it."""

    def __init__(self, cli, link, key):
        self.terminal, secondary = pty.openpty()
        self.process = subprocess.Popen([cli, "scan", link, "--key", key, "--device", "Test phone", "--yes"],
                                        stdin=subprocess.DEVNULL, stdout=secondary, stderr=secondary)
        os.close(secondary)
        self.output = ""

    def read(self, seconds):
        if select.select([self.terminal], [], [], seconds)[0]:
            try:
                self.output += os.read(self.terminal, 4096).decode(errors="replace")
            except OSError:  # the other side has closed
                return False
            return True
        return False

    def matching_code(self):
        deadline = time.monotonic() + DEADLINE
        while time.monotonic() < deadline:
            found = re.search(r"Matching code: (\d{3} \d{3})", self.output)
            if found:
                return found.group(1)
            if not self.read(0.2) and self.process.poll() is not None:
                break
        raise Failure("the phone reported no matching code: " + self.output)

    def servers(self):
        deadline = time.monotonic() + 2 * DEADLINE
        while self.process.poll() is None and time.monotonic() < deadline:
            self.read(0.2)
        while self.read(0):
            pass
        if self.process.poll() != 0:
            raise Failure("the phone's scan did not succeed: " + self.output)
        return self.output[self.output.find("["):].replace("\r\n", " ")

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        os.close(self.terminal)


class Helper:
    """A helper process that reports what it sees as lines on its standard output."""

    def __init__(self, command, what, stdin=None):
        # Unbuffered, so that select() sees every line that has not been read yet.
        self.process = subprocess.Popen(command, stdin=stdin, stdout=subprocess.PIPE, bufsize=0)
        self.pending = b""
        self.wait_for("ready", what + " did not start")

    def wait_for(self, line, what):
        """Reads the helper's lines until `line`, skipping others."""
        self.next_line(lambda got: got == line, what)

    def next_line(self, test, what):
        """Reads the helper's lines until one passes `test`, and returns it."""
        deadline = time.monotonic() + DEADLINE
        while True:
            while b"\n" in self.pending:
                got, self.pending = self.pending.split(b"\n", 1)
                if test(got.decode().strip()):
                    return got.decode().strip()
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.process.stdout], [], [], left)[0]:
                raise Failure(what)
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                raise Failure(what)
            self.pending += chunk

    def close(self):
        self.process.terminate()
        self.process.wait(10)


class TrayHost(Helper):
    """A system tray for the bare X server (the tray_host helper): the app then lives in it. Besides
    "docked" it reports pop-up windows (a tooltip also pops up)."""

    def __init__(self, path):
        super().__init__([path], "the tray host")


class WindowManager:
    """openbox, as on a desktop: it frames the windows and decides which one is active."""

    def __enter__(self):
        self.process = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("the window manager", lambda: "window id" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True).stdout)
        return self

    def __exit__(self, *_):
        self.process.terminate()
        self.process.wait(10)


class CoverWindow:
    """Another application's window over the whole screen, with the keyboard focus (cover_window)."""

    def __init__(self, path):
        self.process = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "covering":
            raise Failure("the cover window did not open")

    def app_place(self):
        self.process.stdin.write("?\n")
        self.process.stdin.flush()
        return self.process.stdout.readline().strip()

    def close(self):
        self.process.stdin.close()
        self.process.wait(10)


def active(node):
    return node is not None and node.getState().contains(pyatspi.STATE_ACTIVE)


def frame(app):
    return first(app, lambda n: n.getRole() == pyatspi.ROLE_FRAME and n.name == "Tarnwick Pair")


def run(app_path, work, *arguments):
    """Starts the app, hands it to `work`, and makes sure it is gone afterwards."""
    global app_process
    process = app_process = start_app(app_path, *arguments)
    try:
        work(process)
    finally:
        app_process = None
        if process.poll() is None:
            process.terminate()
            process.wait(10)


def pair_from_the_tray(app_path, cli, key, tray_host):
    tray = TrayHost(tray_host)

    def work(process):
        tray.wait_for("docked", "the app put no icon in the tray")
        app = wait_for("the app on the accessibility bus", lambda: application(process.pid, with_windows=False))
        if frame(app):
            raise Failure("a --background start with a tray opened the window")
        open_from_the_tray_menu(app, tray)
        follow_the_terminal(app, cli)
        second_start(app_path, process)
        pair(app, cli, key)
        remove_after_asking(app, key)
        quit_with_control_q(process)

    try:
        run(app_path, work, "--background")
    finally:
        tray.close()


def open_from_the_tray_menu(app, tray):
    # The tray host keeps the icon at its top left corner; a click there opens the app's menu. Qt does
    # not put a tray icon's menu on the accessibility bus, so it is worked from the keyboard, as a
    # keyboard user would: its first entry, "Pair iPhone Or iPad…", opens the window.
    pyatspi.Registry.generateMouseEvent(8, 8, pyatspi.MOUSE_B1C)
    tray.wait_for("popup", "a click on the tray icon opened no menu")
    for key in (0xff54, 0xff0d):  # Down, Return
        pyatspi.Registry.generateKeyboardEvent(key, None, pyatspi.KEY_SYM)
    wait_for('the window "Tarnwick Pair" opened from the tray menu', lambda: frame(app))
    print("tray menu: opened the window")


def bring_forward_with_a_second_start(app_path, process, app, cover_window_path, window_manager):
    # Where the keyboard focus goes is the window manager's call. Without one, the X server drops a
    # focus request older than the cover's, which the app cannot always avoid; then only the stacking
    # is checked.
    cover = CoverWindow(cover_window_path)
    try:
        if cover.app_place() != "app below":
            raise Failure("the cover window did not go over the app's window")
        wait_for("the app's window to lose the focus to the cover", lambda: not active(frame(app)))
        second_start(app_path, process)
        wait_for("the app's window in front of the cover after the second start", lambda: cover.app_place() == "app above")
        if window_manager:
            wait_for("the focus in the app's window after the second start", lambda: active(frame(app)))
        print("second start: the window came in front" + (" with the focus" if window_manager else ""))
    finally:
        cover.close()


def follow_the_terminal(app, cli):
    """`tarnwick-pair add` and `remove` while the app runs: the window shows each without a reload."""
    ssh_folder = os.path.join(os.environ["HOME"], ".ssh")
    os.makedirs(ssh_folder, exist_ok=True)
    with open(os.path.join(ssh_folder, "config"), "a") as config:
        config.write("\nHost followed\n  HostName 127.0.0.1\n")
    is_followed = lambda t: t == "followed"
    subprocess.run([cli, "add", "followed"], check=True, capture_output=True)
    wait_for("the server the terminal added", lambda: labelled(app, is_followed))
    subprocess.run([cli, "remove", "followed"], check=True, capture_output=True)
    wait_for("the server the terminal removed to go", lambda: labelled(app, is_followed) is None)
    print("the window followed the terminal's add and remove")


def pair(app, cli, key):
    press(app, "Pair iPhone Or iPad")
    wait_for('the pairing QR code', lambda: labelled(app, lambda t: t == "Pairing QR Code"))
    link_node = wait_for("the pairing link", lambda: labelled(app, lambda t: t.startswith("tarnwick://")))
    link = link_node.name if link_node.name.startswith("tarnwick://") else text_of(link_node)
    if "…" in link:
        raise Failure("the link read from the window is elided: " + link)
    print("link:", link)

    phone = Phone(cli, link, key)
    try:
        confirm_the_code(app, phone, key)
    finally:
        phone.close()


def confirm_the_code(app, phone, key):
    phone_code = phone.matching_code()
    shown = wait_for("the matching code on screen", lambda: labelled(app, lambda t: t.startswith("Matching Code ")))
    shown_code = shown.name[len("Matching Code "):]
    print("matching code: phone", phone_code, "window", shown_code)
    if shown_code != phone_code:
        raise Failure("the window shows %s, the phone %s" % (shown_code, phone_code))

    press(app, "Codes Match, Set Up Servers")
    print("phone received:", phone.servers())
    wait_for("the success text", lambda: labelled(app, lambda t: t == SUCCESS))
    tag = open(key).read().split()[2]
    wait_for("the new device " + tag + " listed", lambda: labelled(app, lambda t: t == tag))
    print("listed device:", tag)


def removal_question(app, tag):
    question = "Remove %s from your servers?" % tag
    return wait_for('the question "%s"' % question, lambda: labelled(app, lambda t: t == question))


def remove_after_asking(app, key):
    tag = open(key).read().split()[2]
    press(app, "Remove From Servers")
    removal_question(app, tag)
    press(app, "Cancel")
    wait_for("the question to close", lambda: labelled(app, lambda t: t.startswith("Remove " + tag)) is None)
    if labelled(app, lambda t: t.startswith("Removing ")) or not labelled(app, lambda t: t == tag):
        raise Failure('"Cancel" in the removal question started a removal')
    print("removal question: Cancel kept", tag)

    press(app, "Remove From Servers")
    removal_question(app, tag)
    press(app, "Remove")
    wait_for("the device " + tag + " gone from the list", lambda: labelled(app, lambda t: t == tag) is None)
    print("removal question: Remove took", tag, "off the servers")


def second_start(app_path, first_process, *arguments, **launch_env):
    # A second start hands over to the running app and leaves; one app stays on the bus.
    second = start_app(app_path, *arguments, **launch_env)
    try:
        status = second.wait(DEADLINE)
    except subprocess.TimeoutExpired:
        second.kill()
        raise Failure("a second start kept running beside the first")
    if status != 0 or first_process.poll() is not None:
        raise Failure("a second start ended with %s; the first is %s" %
                      (status, "running" if first_process.poll() is None else "gone"))
    if len(applications_of({first_process.pid, second.pid})) != 1:
        raise Failure("two apps on the accessibility bus after a second start")
    print("second start: handed over")


def ended(process, how):
    global app_process
    app_process = None
    try:
        status = process.wait(DEADLINE)
    except subprocess.TimeoutExpired:
        raise Failure(how + " left the app running")
    if status != 0:
        raise Failure("%s ended the app with status %d" % (how, status))
    print(how + ": the app ended")


def quit_with_control_q(process):
    # The window has the keyboard focus after it was brought forward.
    control = 37  # Control_L's keycode in the X server's default map
    pyatspi.Registry.generateKeyboardEvent(control, None, pyatspi.KEY_PRESS)
    pyatspi.Registry.generateKeyboardEvent(ord("q"), None, pyatspi.KEY_SYM)
    pyatspi.Registry.generateKeyboardEvent(control, None, pyatspi.KEY_RELEASE)
    ended(process, "Ctrl+Q")


def menu_without_a_tray(app_path, cover_window, window_manager):
    def work(process):
        app = wait_for("the app on the accessibility bus", lambda: application(process.pid))
        wait_for('the window "Tarnwick Pair" at start, as there is no tray', lambda: frame(app))
        bring_forward_with_a_second_start(app_path, process, app, cover_window, window_manager)
        bar = wait_for("the menu bar", lambda: first(app, lambda n: n.getRole() == pyatspi.ROLE_MENU_BAR))
        title = next((n for n in nodes(bar) if n is not bar and n.name == "Tarnwick Pair"), None)
        if title is None or title.childCount != 1:
            raise Failure('no menu "Tarnwick Pair" in the menu bar')
        menu = title.getChildAtIndex(0)
        entries = [menu.getChildAtIndex(i) for i in range(menu.childCount)]
        names = ["-" if entry.getRole() == pyatspi.ROLE_SEPARATOR else entry.name for entry in entries]
        if names != MENU:
            raise Failure("the menu holds %s, not %s" % (names, MENU))
        print("menu:", names)
        try:
            entries[-1].queryAction().doAction(0)
        except Exception as error:  # the app may be gone before its answer reaches the bus
            if "disconnected" not in str(error):
                raise
        ended(process, '"Quit Tarnwick Pair"')

    run(app_path, work)


def missing_tool(tools):
    """The first of the programs, or of the Python modules the drivers use, that is not installed, named
    as scripts/setup's package; nothing when all are there."""
    for tool in tools:
        if shutil.which(tool) is None:
            return tool
    for module in ("pyatspi", "gi"):  # found, not imported: pyatspi must come after the X server
        if importlib.util.find_spec(module) is None:
            return "python3-" + module
    return None


def exit_status(steps):
    """Runs a test's steps: 0 when they pass, 1 with the failure said when one fails."""
    try:
        steps()
    except Failure as failure:
        print("FAILED:", failure, file=sys.stderr)
        return 1
    return 0


def main():
    if len(sys.argv) != 6:
        print(__doc__, file=sys.stderr)
        return 2
    app_path, cli, key, tray_host, cover_window = sys.argv[1:]

    def steps():
        global pyatspi
        with XServer():
            import pyatspi
            pair_from_the_tray(app_path, cli, key, tray_host)
            menu_without_a_tray(app_path, cover_window, window_manager=False)
            with WindowManager():
                menu_without_a_tray(app_path, cover_window, window_manager=True)

    return exit_status(steps)


if __name__ == "__main__":
    sys.exit(main())
