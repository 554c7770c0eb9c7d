#!/usr/bin/python3
"""The desktop app natively on Wayland, and its launcher identity on X11, driven from outside through the
accessibility bus with desktop_app.py's steps. Run it in a private D-Bus session:

    dbus-run-session -- desktop_app_wayland.py APP CLI PHONE_KEY.pub ACTIVATION_TOKEN STARTUP_WATCH DESKTOP_ENTRY

On weston's headless backend, with no X server: the window opens at start (there is no tray), the link
comes from the link field's accessible name, and the phone (`CLI scan`) pairs. Under sway's headless
backend, which implements xdg-activation and runs as an unprivileged account: the window's app id is the
launcher entry's name; another window takes the focus; a second start carrying a launcher's token
(sway's own launcher's, or one ACTIVATION_TOKEN asks the compositor for where sway hands none) hands
over, and the running window has the focus again, with the token in XDG_ACTIVATION_TOKEN and, as older
launchers pass it, in DESKTOP_STARTUP_ID.
On a bare X server: the window's WM_CLASS is the entry's StartupWMClass, and a second start's startup id
reaches the window and ends the launcher's feedback (STARTUP_WATCH sees its message). Prints what it
saw; exits non-zero with the reason at the first thing that is wrong."""

import glob
import json
import os
import pwd
import shutil
import subprocess
import sys
import tempfile

import desktop_app
from desktop_app import Failure, TrayHost, XServer, application, frame, pair, run, second_start, wait_for


def private_runtime_dir(owner=None):
    """An XDG_RUNTIME_DIR of mode 0700, as a login session has."""
    path = tempfile.mkdtemp(prefix="tarnwick-runtime-")
    if owner is not None:
        os.chown(path, owner.pw_uid, owner.pw_gid)
    return path


def wayland_socket(runtime):
    return next((path for path in glob.glob(os.path.join(runtime, "wayland-*")) if not path.endswith(".lock")), None)


class Compositor:
    """A headless compositor with a runtime directory of its own; the app reaches it by the socket's path."""

    def __init__(self, name, command, owner=None, env=None):
        self.name, self.command, self.owner, self.env = name, command, owner, env

    def __enter__(self):
        self.runtime = private_runtime_dir(self.owner)
        # The app's own runtime directory; only the socket is the compositor's.
        self.app_runtime = private_runtime_dir()
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen(self.command, env=dict(self.env or os.environ, XDG_RUNTIME_DIR=self.runtime),
                                        stdout=self.log, stderr=self.log)
        try:
            self.display = wait_for(self.name + "'s Wayland socket", lambda: wayland_socket(self.runtime))
            self.started()
        except Failure as failure:
            self.__exit__()
            self.log.seek(0)
            raise Failure("%s (%s said: %s)" % (failure, self.name, self.log.read()[-2000:].decode(errors="replace")))
        os.environ.update(WAYLAND_DISPLAY=self.display, XDG_RUNTIME_DIR=self.app_runtime)
        os.environ.pop("DISPLAY", None)  # no X server to fall back on
        return self

    def started(self):
        pass

    def __exit__(self, *_):
        self.process.terminate()
        self.process.wait(10)
        for path in (self.runtime, self.app_runtime):
            shutil.rmtree(path, ignore_errors=True)


def weston():
    return Compositor("weston", ["weston", "--backend=headless-backend.so", "--idle-time=0", "--socket=wayland-tarnwick"])


class Sway(Compositor):
    """sway refuses to run as root: it runs as nobody, with a configuration where a window that asks
    to be activated with a valid token gets the focus when it is visible (sway's default only marks
    it urgent)."""

    def __init__(self):
        nobody = pwd.getpwnam("nobody")
        self.config = tempfile.NamedTemporaryFile("w", prefix="tarnwick-sway-", suffix=".conf")
        self.config.write("focus_on_window_activation smart\n")
        self.config.flush()
        os.chmod(self.config.name, 0o644)
        env = {"PATH": os.environ["PATH"], "HOME": "/nonexistent", "WLR_BACKENDS": "headless",
               "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"}
        super().__init__("sway", ["setpriv", "--reuid=%d" % nobody.pw_uid, "--regid=%d" % nobody.pw_gid,
                                  "--clear-groups", "sway", "--config", self.config.name], owner=nobody, env=env)

    def started(self):
        self.ipc = wait_for("sway's IPC socket", lambda: next(iter(glob.glob(os.path.join(self.runtime, "sway-ipc.*"))), None))

    def __exit__(self, *details):
        super().__exit__(*details)
        self.config.close()

    def message(self, *arguments):
        return subprocess.run(["swaymsg", "--socket", self.ipc, "--raw", *arguments], capture_output=True, text=True,
                              check=True).stdout

    def windows(self):
        """The windows by the process id of their client."""
        pending, found = [json.loads(self.message("-t", "get_tree"))], {}
        while pending:
            node = pending.pop()
            if node.get("pid"):
                found[node["pid"]] = node
            pending.extend(node.get("nodes", []) + node.get("floating_nodes", []))
        return found

    def focused(self, pid):
        return self.windows().get(pid, {}).get("focused", False)

    def exec_token(self):
        """The activation token sway's own launcher (its exec command) hands what it starts; empty
        before sway 1.8, whose exec hands none."""
        folder = tempfile.mkdtemp(prefix="tarnwick-sway-exec-")
        os.chown(folder, self.owner.pw_uid, self.owner.pw_gid)
        path = os.path.join(folder, "token")
        try:
            self.message("exec", 'printf "%%s" "$XDG_ACTIVATION_TOKEN" > %s.part && mv %s.part %s' % (path, path, path))
            (token,) = wait_for("sway's launcher to run", lambda: (open(path).read(),) if os.path.exists(path) else None)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        return token


def launcher_token(sway, token_tool, app_id):
    """A launcher's token for the app. From 1.8 on, sway activates a window only for a token tied to its
    seat, and a client asks for one with the serial of an input event, which a seat without input
    devices never gives: there the token is the one sway's own launcher hands what it starts. Before,
    sway takes the token any client asks for."""
    return sway.exec_token() or subprocess.run([token_tool, app_id], capture_output=True, text=True,
                                               check=True).stdout.strip()


def pair_on_weston(app_path, cli, key):
    def work(process):
        app = wait_for("the app on the accessibility bus", lambda: application(process.pid))
        wait_for('the window "Tarnwick Pair" at start, as there is no tray', lambda: frame(app))
        pair(app, cli, key)

    with weston():
        run(app_path, work)
    print("weston: paired natively on Wayland")


def second_start_takes_the_focus_on_sway(app_path, token_tool, app_id):
    def work(process):
        window = wait_for("the app's window in sway's tree", lambda: sway.windows().get(process.pid))
        if window.get("app_id") != app_id:
            raise Failure("the window's app id is %r, not the launcher entry's %r" % (window.get("app_id"), app_id))
        print("sway: app id", window["app_id"])
        other = subprocess.Popen(["weston-flower"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_for("another application's window", lambda: other.pid in sway.windows())
            # Launchers built on GLib before 2.76 hand the token over as the startup id only.
            for variable in ("XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"):
                sway.message("[pid=%d] focus" % other.pid)
                wait_for("the focus in the other window", lambda: sway.focused(other.pid))
                token = launcher_token(sway, token_tool, app_id)
                second_start(app_path, process, **{variable: token})
                wait_for("the focus in the app's window after a second start with a launcher's token in " + variable,
                         lambda: sway.focused(process.pid))
                print("sway: a second start with a launcher's token in %s gave the window the focus" % variable)
        finally:
            other.terminate()
            other.wait(10)

    with Sway() as sway:
        run(app_path, work)


def x11_window(title):
    """The mapped top-level window with this title (Qt's hidden group leader carries the title too)."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    for line in tree.splitlines():
        fields = line.split()
        if len(fields) > 1 and line.strip().startswith(fields[0] + ' "%s":' % title):
            state = subprocess.run(["xwininfo", "-id", fields[0]], capture_output=True, text=True).stdout
            if "IsViewable" in state:
                return fields[0]
    return None


def xprop(window, property_name):
    return subprocess.run(["xprop", "-id", window, property_name], capture_output=True, text=True).stdout.strip()


class StartupWatch(TrayHost):
    """The startup_watch helper, whose lines are read as the tray host's are: the startup-notification
    messages that reach the root window."""


def launcher_identity_on_x11(app_path, watch_path, entry, app_id):
    wm_class = next(line.split("=", 1)[1].strip() for line in open(entry) if line.startswith("StartupWMClass="))
    if wm_class != app_id:
        raise Failure("the launcher entry's StartupWMClass %r is not its name %r" % (wm_class, app_id))
    startup_id = "tarnwick-test-launcher-1_TIME4242"

    def work(process):
        wait_for("the app on the accessibility bus", lambda: application(process.pid))
        window = wait_for('the window "Tarnwick Pair" on the X server', lambda: x11_window("Tarnwick Pair"))
        expected = 'WM_CLASS(STRING) = "%s", "%s"' % (wm_class, wm_class)
        shown = xprop(window, "WM_CLASS")
        if shown != expected:
            raise Failure("the window's %s, not the launcher entry's StartupWMClass" % shown)
        print("x11:", shown)
        watch = StartupWatch(watch_path)
        try:
            second_start(app_path, process, DESKTOP_STARTUP_ID=startup_id)
            watch.wait_for("remove: ID=" + startup_id, "the launcher's feedback was not ended for the second start")
        finally:
            watch.close()
        wait_for("the second start's startup id on the window",
                 lambda: xprop(window, "_NET_STARTUP_ID") == '_NET_STARTUP_ID(UTF8_STRING) = "%s"' % startup_id)
        print("x11: the second start's startup id reached the window and ended the launcher's feedback")

    os.environ.pop("WAYLAND_DISPLAY", None)
    desktop_app.qt_platform = "xcb"
    with XServer():
        run(app_path, work)


def main():
    if len(sys.argv) != 7:
        print(__doc__, file=sys.stderr)
        return 2
    app_path, cli, key, token_tool, watch_path, entry = sys.argv[1:]
    app_id = os.path.basename(entry).removesuffix(".desktop")
    import pyatspi
    desktop_app.pyatspi = pyatspi

    def steps():
        desktop_app.qt_platform = "wayland"
        pair_on_weston(app_path, cli, key)
        second_start_takes_the_focus_on_sway(app_path, token_tool, app_id)
        launcher_identity_on_x11(app_path, watch_path, entry, app_id)

    return desktop_app.exit_status(steps)


if __name__ == "__main__":
    sys.exit(main())
