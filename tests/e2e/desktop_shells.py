"""The desktops' own shells, started headless by the tests: GNOME Shell (Wayland, with Xwayland) with its
AppIndicator extension, and KWin (Wayland, with Xwayland). Each runs on the test's private session bus
(dbus-run-session), with a runtime directory, settings and data folders of its own, and is read from
outside: GNOME Shell through its Eval method (which a small extension of the test's own opens), KWin
through scripts loaded over D-Bus that report back to a helper of the test.

A shell that cannot start on this machine raises Unavailable with the reason, so that the test skips
rather than fails."""

import glob
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time

from desktop_app import DEADLINE, Failure, Helper, wait_for
from desktop_app_wayland import private_runtime_dir, wayland_socket

SERVICES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "desktop_services.py")
# How long a shell may take to come up on a loaded machine.
START_SECONDS = 90


class Unavailable(Exception):
    """The shell cannot run here (not installed, or refused to start): the test skips."""


class NoScreenshot(Exception):
    """The shell runs but cannot take a screenshot on this machine: the run goes on without it."""


def x11_socket_directory():
    """Xwayland puts its socket in /tmp/.X11-unix, which must be world-writable and sticky as on a
    desktop system (a container may have made it otherwise)."""
    os.makedirs("/tmp/.X11-unix", exist_ok=True)
    os.chmod("/tmp/.X11-unix", 0o1777)


class SystemBus:
    """An empty private system bus: the shells look for logind and friends there, and an answer that
    nobody is there is what they need."""

    def __init__(self, folder):
        self.socket = os.path.join(folder, "system_bus_socket")
        config = os.path.join(folder, "system-bus.conf")
        with open(config, "w") as file:
            file.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"'
                       ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                       "<busconfig><type>system</type><listen>unix:path=%s</listen><auth>EXTERNAL</auth>"
                       '<policy context="default"><allow user="*"/><allow own="*"/><allow send_type="*"/>'
                       '<allow receive_type="*"/></policy></busconfig>\n' % self.socket)
        read, write = os.pipe()
        self.process = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile",
                                         "--print-address=%d" % write], pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as addresses:
            self.address = addresses.readline().strip()
        if not self.address:
            raise Unavailable("the private system bus did not start")

    def close(self):
        self.process.terminate()
        self.process.wait(10)


class Shell:
    """What both shells share: a folder of their own, the process with its log, and the environment
    the app is then started in (Wayland by the socket's path, or X11 through the shell's Xwayland)."""

    name = "the shell"

    def __enter__(self):
        self.folder = tempfile.mkdtemp(prefix="tarnwick-shell-")
        self.runtime = private_runtime_dir()
        self.app_runtime = private_runtime_dir()
        self.system_bus = None
        self.process = None
        self.log = open(os.path.join(self.folder, "shell.log"), "w+")
        try:
            self.system_bus = SystemBus(self.folder)
            x11_socket_directory()
            self.process = subprocess.Popen(self.command(), env=self.shell_environment(), stdout=self.log,
                                            stderr=subprocess.STDOUT, start_new_session=True)
            self.display = self.wait_until_up(self.name + "'s Wayland socket", lambda: wayland_socket(self.runtime))
            self.started()
        except (Failure, Unavailable) as problem:
            said = self.said()
            self.__exit__()
            raise Unavailable("%s did not start: %s (it said: %s)" % (self.name, problem, said[-1500:]))
        return self

    def wait_until_up(self, what, find):
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise Unavailable("it ended with status %d" % self.process.returncode)
            found = find()
            if found:
                return found
            time.sleep(0.2)
        raise Unavailable("timed out waiting for " + what)

    def said(self):
        self.log.flush()
        self.log.seek(0)
        return self.log.read()

    def shell_environment(self):
        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, DBUS_SYSTEM_BUS_ADDRESS=self.system_bus.address)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY"):
            env.pop(name, None)
        return env

    def x11_display(self):
        """DISPLAY and XAUTHORITY of the shell's Xwayland (started by the shell, in its session), for an
        app run as an X11 client; an empty XAUTHORITY where the server checks none."""
        def xwayland():
            for stat in glob.glob("/proc/[0-9]*/stat"):
                try:
                    with open(stat) as file:
                        fields = file.read().rsplit(")", 1)[1].split()
                    with open(stat[:-4] + "cmdline", "rb") as file:
                        arguments = file.read().decode(errors="replace").split("\0")
                except OSError:
                    continue
                if int(fields[3]) == self.process.pid and arguments[0].endswith("Xwayland"):
                    return arguments
            return None

        if xwayland() is None:
            self.wake_xwayland()
        arguments = wait_for(self.name + "'s Xwayland", xwayland)
        display = next((argument for argument in arguments if argument.startswith(":")), None)
        if display is None:
            raise Failure("%s's Xwayland runs without a display number: %s" % (self.name, arguments))
        authority = arguments[arguments.index("-auth") + 1] if "-auth" in arguments else ""
        return display, authority

    def wake_xwayland(self):
        """KWin 6 listens on the X socket itself and starts Xwayland for the first client: a connection
        to the socket it listens on starts it."""
        inodes = set()
        for fd in glob.glob("/proc/%d/fd/*" % self.process.pid):
            try:
                target = os.readlink(fd)
            except OSError:
                continue
            if target.startswith("socket:["):
                inodes.add(target[len("socket:["):-1])
        with open("/proc/net/unix") as table:
            # Num RefCount Protocol Flags Type St Inode Path; abstract paths start with @.
            paths = [fields[7].lstrip("@") for fields in map(str.split, table) if len(fields) > 7 and fields[6] in inodes]
        for path in paths:
            if path.startswith("/tmp/.X11-unix/X"):
                with socket.socket(socket.AF_UNIX) as client:
                    client.connect(path)
                return

    def app_environment(self, platform):
        """The variables an app needs to run on this shell natively ("wayland") or through Xwayland."""
        env = {"XDG_RUNTIME_DIR": self.app_runtime, "XDG_CURRENT_DESKTOP": self.desktop_name}
        if platform == "wayland":
            env.update(WAYLAND_DISPLAY=self.display, GDK_BACKEND="wayland")
        else:
            display, authority = self.x11_display()
            env.update(DISPLAY=display, XAUTHORITY=authority, GDK_BACKEND="x11")
        return env

    def use(self, platform):
        """Points this process's environment, which the drivers start the app with, at the shell."""
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "GDK_BACKEND"):
            os.environ.pop(name, None)
        os.environ.update(self.app_environment(platform))

    def __exit__(self, *_):
        if self.process is not None and self.process.poll() is None:
            # The shell's session: Xwayland and what the shell started go with it.
            os.killpg(self.process.pid, 15)
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, 9)
                self.process.wait()
        if self.system_bus is not None:
            self.system_bus.close()
        self.log.close()
        for path in (self.folder, self.runtime, self.app_runtime):
            shutil.rmtree(path, ignore_errors=True)


# The test's extension: GNOME Shell answers Eval only in its unsafe mode.
EVAL_EXTENSION = "tarnwick-shell-eval@tests.tarnwick"
EVAL_ENABLE = "enable() { global.context.unsafe_mode = true; }"
EVAL_DISABLE = "disable() { global.context.unsafe_mode = false; }"
APPINDICATOR = "ubuntu-appindicators@ubuntu.com"


def major_version(program):
    """The program's major version, from the last word of its --version ("GNOME Shell 48.7" gives 48)."""
    said = subprocess.run([program, "--version"], capture_output=True, text=True, check=True).stdout
    return int(said.split()[-1].split(".")[0])


def eval_extension_js(major):
    """From 45 on the shell loads an extension as an ES module with a default class; before, through a
    plain script's init()."""
    if major >= 45:
        return "export default class {\n    %s\n    %s\n}\n" % (EVAL_ENABLE, EVAL_DISABLE)
    return "function init() {\n    return {\n        %s,\n        %s,\n    };\n}\n" % (EVAL_ENABLE, EVAL_DISABLE)


# Virtual input devices of the shell's own seat, kept on the global object. They are made as soon as the
# shell is up: a device's first event in the call that made it moves the pointer without giving the
# window under it the pointer (GNOME 48). On 48 the backend is the stage's context's, Clutter has no
# default one any more.
INPUT_DEVICES_JS = """const C = imports.gi.Clutter;
const seat = (C.get_default_backend?.() ?? global.stage.context.get_backend()).get_default_seat();
global.__tarnwickPointer = seat.create_virtual_device(C.InputDeviceType.POINTER_DEVICE);
global.__tarnwickKeyboard = seat.create_virtual_device(C.InputDeviceType.KEYBOARD_DEVICE);
true"""
INPUT_JS = "const C = imports.gi.Clutter;\n"


def screenshot_rows(path):
    """The image's rows of pixels."""
    import gi
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf
    image = GdkPixbuf.Pixbuf.new_from_file(path)
    pixels, stride = image.get_pixels(), image.get_rowstride()
    return [pixels[row * stride:(row + 1) * stride] for row in range(image.get_height())]


class GnomeShell(Shell):
    """gnome-shell --headless on a 1280×800 virtual monitor, its extensions (the AppIndicator one and
    the test's) installed system-wide through XDG_DATA_DIRS and enabled in a settings file of its own.
    `share` is a data folder put first in XDG_DATA_DIRS, for launcher entries the shell should know."""

    name = "GNOME Shell"
    desktop_name = "GNOME"

    def __init__(self, share):
        self.share = share

    def command(self):
        return ["gnome-shell", "--headless", "--wayland", "--virtual-monitor", "1280x800"]

    def shell_environment(self):
        major = major_version("gnome-shell")
        extension = os.path.join(self.share, "gnome-shell", "extensions", EVAL_EXTENSION)
        os.makedirs(extension, exist_ok=True)
        with open(os.path.join(extension, "metadata.json"), "w") as file:
            json.dump({"uuid": EVAL_EXTENSION, "name": "Tarnwick shell tests", "description": "Lets the tests read the shell",
                       "shell-version": [str(major)]}, file)
        with open(os.path.join(extension, "extension.js"), "w") as file:
            file.write(eval_extension_js(major))
        config = os.path.join(self.folder, "config")
        env = dict(super().shell_environment(), HOME=os.path.join(self.folder, "home"), XDG_CONFIG_HOME=config,
                   XDG_DATA_DIRS=self.share + ":/usr/local/share:/usr/share", GSETTINGS_BACKEND="keyfile")
        for key, value in (("disable-user-extensions", "false"),
                           ("enabled-extensions", str([APPINDICATOR, EVAL_EXTENSION]))):
            subprocess.run(["gsettings", "set", "org.gnome.shell", key, value], env=env, check=True)
        return env

    def started(self):
        from gi.repository import Gio, GLib
        self.Gio, self.GLib = Gio, GLib
        self.wait_until_up("the shell's Eval", lambda: self.try_eval("Main.layoutManager._startingUp === false"))
        self.wait_until_up("the AppIndicator extension's watcher",
                           lambda: self.try_eval("Main.extensionManager.lookup('%s')?.state === 1" % APPINDICATOR))
        # The shell starts in the overview, as after a login; the tests work on the desktop. The warning
        # about the test's unsafe mode goes, so that only the app's notifications are in the tray.
        self.eval("Main.overview.hide(); Main.messageTray.getSources().forEach(s => s.destroy()); true")
        self.eval(INPUT_DEVICES_JS)
        self.wait_until_up("the message tray to be empty", lambda: self.try_eval(
            "Main.messageTray.getSources().length === 0 && !Main.messageTray._banner"))
        self.wait_until_up("the overview to close", lambda: self.try_eval("!Main.overview.visible && !Main.overview.animationInProgress"))

    def try_eval(self, code):
        try:
            return self.eval(code)
        except Exception:
            return None

    def eval(self, code):
        """The JSON value of `code` run inside the shell."""
        bus = self.Gio.bus_get_sync(self.Gio.BusType.SESSION)
        reply = bus.call_sync("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "Eval",
                              self.GLib.Variant("(s)", (code,)), self.GLib.VariantType("(bs)"),
                              self.Gio.DBusCallFlags.NONE, DEADLINE * 1000, None)
        succeeded, result = reply.unpack()
        if not succeeded:
            raise Failure("the shell could not run %r: %s" % (code[:200], result))
        return json.loads(result) if result else None

    def windows(self):
        """The shell's windows from the top of the stack down, with their pid, title, whether they are
        dialogs and have the focus, and whether they could be minimised and maximised."""
        return self.eval("""global.display.sort_windows_by_stacking(global.display.list_all_windows()).reverse().map(w => ({
            pid: w.get_pid(), title: w.get_title(), focus: w.has_focus(),
            dialog: [Meta.WindowType.DIALOG, Meta.WindowType.MODAL_DIALOG].includes(w.get_window_type()),
            minimizable: w.can_minimize(), maximizable: w.can_maximize(),
            hidden: w.minimized || !w.showing_on_its_workspace()}))""")

    def focused(self):
        return next((window for window in self.windows() if window["focus"]), None)

    def point_at(self, x, y):
        x, y = round(x), round(y)
        self.eval(INPUT_JS + "global.__tarnwickPointer.notify_absolute_motion(C.CURRENT_TIME, %d, %d); true" % (x, y))
        wait_for("the pointer at %d, %d" % (x, y), lambda: self.eval("global.get_pointer().slice(0, 2)") == [x, y])

    def press(self):
        """A click of the primary button where the pointer is."""
        self.eval(INPUT_JS + """const p = global.__tarnwickPointer;
            p.notify_button(C.CURRENT_TIME, C.BUTTON_PRIMARY, C.ButtonState.PRESSED);
            p.notify_button(C.CURRENT_TIME, C.BUTTON_PRIMARY, C.ButtonState.RELEASED); true""")

    def click(self, x, y):
        """A click of the primary button at the point, with the shell's virtual pointer."""
        self.point_at(x, y)
        self.press()

    def window_centre(self, pid):
        """The middle of the process's top window."""
        return self.eval("""(() => { const w = global.display.list_all_windows().find(w => w.get_pid() === %d);
            const r = w.get_frame_rect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()""" % pid)

    def type_text(self, text):
        """Types the text on the shell's virtual keyboard, then Return."""
        self.eval(INPUT_JS + """const k = global.__tarnwickKeyboard;
            for (const keyval of [...%s].map(c => C.unicode_to_keysym(c.codePointAt(0))).concat([C.KEY_Return])) {
                k.notify_keyval(C.CURRENT_TIME, keyval, C.KeyState.PRESSED);
                k.notify_keyval(C.CURRENT_TIME, keyval, C.KeyState.RELEASED);
            } true""" % json.dumps(text))

    def tray_items(self):
        """The AppIndicator extension's icons in the top bar: bus name, title, status, menu state, place."""
        return self.eval("""Object.values(Main.panel.statusArea).filter(b => b?._indicator).map(b => {
            const [x, y] = b.get_transformed_position(); const [w, h] = b.get_transformed_size();
            return {busName: b._indicator.busName, title: b._indicator.title, status: b._indicator.status,
                    shown: b.visible && b.mapped, menuOpen: b.menu.isOpen, centre: [x + w / 2, y + h / 2]}; })""")

    def tray_menu(self, bus_name):
        """The open menu of the item with this bus name: each entry's label and the centre of its place."""
        return self.eval("""(() => { const b = Object.values(Main.panel.statusArea).find(b => b?._indicator?.busName === %s);
            return b.menu._getMenuItems().filter(i => i.label).map(i => {
                const [x, y] = i.get_transformed_position(); const [w, h] = i.get_transformed_size();
                return {label: i.label.text, centre: [x + w / 2, y + h / 2]}; }); })()""" % json.dumps(bus_name))

    def close_window(self, pid, title):
        """The window manager's close of the process's window with this title."""
        self.eval("""global.display.list_all_windows().find(w => w.get_pid() === %d && w.get_title() === %s)
            .delete(global.get_current_time()); true""" % (pid, json.dumps(title)))

    def activate_window(self, pid):
        """The process's window brought forward with the focus, as a click on it in the overview does."""
        self.eval("""global.display.list_all_windows().find(w => w.get_pid() === %d)
            .activate(global.display.get_current_time_roundtrip()); true""" % pid)

    def screenshot(self, path):
        # Not while a window still zooms in (or out): a new X11 window is white until then.
        wait_for("the shell's window animations to end", lambda: self.eval(
            "['_mapping', '_minimizing', '_unminimizing', '_destroying'].every(set => !Main.wm[set]?.size)"))
        # Nor before a new window's first frame is on screen (GNOME 48 shows an X11 window blank until
        # then, after its animation): the screen has settled once two screenshots in a row differ in
        # no more than a few rows, as a blinking text cursor makes them.
        rows = []

        def settled():
            self.take_screenshot(path)
            rows.append(screenshot_rows(path))
            return len(rows) > 1 and sum(a != b for a, b in zip(rows[-1], rows[-2])) <= len(rows[-1]) // 20
        wait_for("the screen to settle for a screenshot", settled)

    def take_screenshot(self, path):
        from gi.repository import Gio, GLib
        reply = Gio.bus_get_sync(Gio.BusType.SESSION).call_sync(
            "org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot", "Screenshot",
            GLib.Variant("(bbs)", (False, False, path)), GLib.VariantType("(bs)"), Gio.DBusCallFlags.NONE,
            DEADLINE * 1000, None).unpack()
        if not reply[0]:
            raise Failure("GNOME Shell took no screenshot")


    def notifications(self):
        """The notifications in the shell's message tray: the source's title, the summary and the body
        (bannerBodyText on GNOME 43, body on 48)."""
        return self.eval("""Main.messageTray.getSources().flatMap(s => s.notifications.map(n => ({
            source: s.title, app: s.app?.get_id() ?? null, title: n.title, body: n.bannerBodyText ?? n.body})))""")

    def notification_banner(self):
        """The centre of the banner on screen, once it has come down."""
        return self.eval("""(() => { const b = Main.messageTray._banner; if (!b || !b.mapped) return null;
            const [x, y] = b.get_transformed_position(); const [w, h] = b.get_transformed_size();
            return y >= 0 && h > 0 ? [x + w / 2, y + h / 2] : null; })()""")


class Reports(Helper):
    """desktop_services.py's report service: the lines KWin scripts send back over D-Bus."""

    def __init__(self):
        super().__init__(["/usr/bin/python3", SERVICES, "reports"], "the report service")


# What changed in KWin 6 for the tests: its scripts call clients windows, and a loaded script's object
# moved under /Scripting.
KWIN_API = {5: {"windows": "workspace.clientList()", "active": "workspace.activeClient", "script": "/%d"},
            6: {"windows": "workspace.windowList()", "active": "workspace.activeWindow", "script": "/Scripting/Script%d"}}

# What a KWin script tells about the windows, newest stacking order last.
KWIN_WINDOWS_JS = """const windows = %(windows)s.filter(w => w.normalWindow || w.dialog);
const active = %(active)s;
callDBus("org.tarnwick.ShellReports", "/", "org.tarnwick.ShellReports", "Report", JSON.stringify(windows.map(w => ({
    pid: w.pid, title: w.caption, focus: w === active, dialog: w.dialog, stacking: w.stackingOrder,
    minimizable: w.minimizable, maximizable: w.maximizable}))));
"""


def kwin_api(binary):
    """KWIN_API for this KWin ("kwin 6.3.6" gives 6's)."""
    return KWIN_API[min(major_version(binary), 6)]


class OutputServer:
    """A private Xvfb of the output's size, in which KWin shows its output as one window: what KWin
    composites is then on that server's screen, to be read back like any X screen."""

    def __init__(self, width, height):
        read, write = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp", "-screen", "0",
                                         "%dx%dx24" % (width, height)], pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as numbers:
            number = numbers.readline().strip()
        if not number:
            raise Unavailable("the Xvfb for KWin's output did not start")
        self.display = ":" + number

    def screenshot(self, path):
        # In a process of its own, on this X server alone (this one's environment may point at the shell).
        env = {name: value for name, value in os.environ.items() if name not in ("WAYLAND_DISPLAY", "XAUTHORITY")}
        env.update(DISPLAY=self.display, GDK_BACKEND="x11")
        subprocess.run(["/usr/bin/python3", "-c", SCREEN_TO_PNG, path], env=env, check=True, timeout=DEADLINE)

    def close(self):
        self.process.terminate()
        self.process.wait(10)


SCREEN_TO_PNG = """import sys, gi
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk
root = Gdk.get_default_root_window()
Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height()).savev(sys.argv[1], "png", [], [])
"""


class KWin(Shell):
    """kwin_wayland on a 1280×800 output with Xwayland. The installed binary carries a file capability
    (for real-time scheduling) that a container may refuse to grant: a plain copy runs without it. The
    copy keeps the name, by which KWin 6 finds its own Qt platform plugin.

    The output is virtual where KWin can take screenshots of it: KWin 5 draws it with OpenGL on a
    surfaceless EGL display, KWin 6 only on a GPU's render node. Without one KWin 6 paints with
    QPainter and has no screenshot interface; it then shows its output as a window of a private Xvfb
    (its nested X11 backend), whose screen is the screenshot."""

    name = "KWin"
    desktop_name = "KDE"
    width, height = 1280, 800

    def command(self):
        binary = os.path.join(self.folder, "kwin_wayland")
        shutil.copy("/usr/bin/kwin_wayland", binary)
        self.api = kwin_api(binary)
        self.output_server = None
        output = ["--virtual"]
        if major_version(binary) >= 6 and not glob.glob("/dev/dri/renderD*"):
            self.output_server = OutputServer(self.width, self.height)
            output = ["--x11-display", self.output_server.display]
        return [binary, *output, "--xwayland", "--width", str(self.width), "--height", str(self.height),
                "--no-lockscreen", "--socket", "wayland-tarnwick"]

    def shell_environment(self):
        return dict(super().shell_environment(), HOME=os.path.join(self.folder, "home"),
                    XDG_CONFIG_HOME=os.path.join(self.folder, "config"),
                    KWIN_SCREENSHOT_NO_PERMISSION_CHECKS="1")

    def started(self):
        self.reports = Reports()
        self.scripts = 0
        self.wait_until_up("KWin's scripting on the bus", lambda: self.try_windows() is not None)

    def try_windows(self):
        try:
            return self.windows()
        except Exception:
            return None

    def run_script(self, code):
        """Loads and runs a script; it answers through the report service."""
        from gi.repository import Gio, GLib
        self.scripts += 1
        path = os.path.join(self.folder, "script-%d.js" % self.scripts)
        with open(path, "w") as file:
            file.write(code)
        bus = Gio.bus_get_sync(Gio.BusType.SESSION)
        number = bus.call_sync("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                               GLib.Variant("(ss)", (path, "tarnwick-%d" % self.scripts)), GLib.VariantType("(i)"),
                               Gio.DBusCallFlags.NONE, DEADLINE * 1000, None).unpack()[0]
        bus.call_sync("org.kde.KWin", self.api["script"] % number, "org.kde.kwin.Script", "run", None, None,
                      Gio.DBusCallFlags.NONE, DEADLINE * 1000, None)
        return "tarnwick-%d" % self.scripts

    def unload_script(self, name):
        from gi.repository import Gio, GLib
        Gio.bus_get_sync(Gio.BusType.SESSION).call_sync(
            "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript", GLib.Variant("(s)", (name,)),
            GLib.VariantType("(b)"), Gio.DBusCallFlags.NONE, DEADLINE * 1000, None)

    def windows(self):
        """The normal windows and dialogs, from the top of the stack down."""
        script = self.run_script(KWIN_WINDOWS_JS % self.api)
        line = self.reports.next_line(lambda got: got.startswith("report "), "no report from KWin's script")
        self.unload_script(script)
        return sorted(json.loads(line.split(" ", 1)[1]), key=lambda window: -window["stacking"])

    def focused(self):
        return next((window for window in self.windows() if window["focus"]), None)

    def screenshot(self, path):
        """The screen as KWin's screenshot interface hands it over (raw 32-bit pixels through a pipe),
        or as its output's X server shows it."""
        if self.output_server is not None:
            self.output_server.screenshot(path)
            return
        import gi
        gi.require_version("GdkPixbuf", "2.0")
        from gi.repository import GdkPixbuf, Gio, GLib
        # That interface comes with OpenGL compositing. KWin 6's virtual output has it only on a GPU's
        # render node (5 drew on a surfaceless EGL display); without one it paints with QPainter.
        compositing = Gio.bus_get_sync(Gio.BusType.SESSION).call_sync(
            "org.kde.KWin", "/Compositor", "org.freedesktop.DBus.Properties", "Get",
            GLib.Variant("(ss)", ("org.kde.kwin.Compositing", "compositingType")), GLib.VariantType("(v)"),
            Gio.DBusCallFlags.NONE, DEADLINE * 1000, None).unpack()[0]
        if compositing == "qpainter":
            raise NoScreenshot("KWin composites with QPainter here (no GPU render node), and has no screenshot "
                               "interface then")
        read, write = os.pipe()
        fds = Gio.UnixFDList.new_from_array([write])
        reply, _ = Gio.bus_get_sync(Gio.BusType.SESSION).call_with_unix_fd_list_sync(
            "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureActiveScreen",
            GLib.Variant("(a{sv}h)", ({}, 0)), GLib.VariantType("(a{sv})"), Gio.DBusCallFlags.NONE, DEADLINE * 1000,
            fds, None)
        os.close(write)  # KWin has its own copy; the pipe ends once it has written
        with os.fdopen(read, "rb") as pipe:
            data = pipe.read()
        image = reply.unpack()[0]
        pixels = bytearray(len(data))
        # 32-bit pixels in memory order B, G, R, A; GdkPixbuf wants R, G, B, A.
        pixels[0::4], pixels[1::4], pixels[2::4], pixels[3::4] = data[2::4], data[1::4], data[0::4], data[3::4]
        GdkPixbuf.Pixbuf.new_from_bytes(GLib.Bytes.new(bytes(pixels)), GdkPixbuf.Colorspace.RGB, True, 8, image["width"],
                                        image["height"], image["stride"]).savev(path, "png", [], [])

    def __exit__(self, *details):
        if getattr(self, "reports", None) is not None:
            self.reports.close()
        super().__exit__(*details)
        if getattr(self, "output_server", None) is not None:
            self.output_server.close()
