#!/usr/bin/python3
"""The askpass dialog as a screen reader hears it. Run it in a private D-Bus session; it starts a
private X server of its own:

    dbus-run-session -- askpass_dialog.py APP

APP runs as ssh runs its askpass program, with a password prompt, under a sh standing in for ssh.
The password is typed key by key through the accessibility registry, as a keyboard types it. Qt
announces each change of a field's text on the accessibility bus; those of the password field must
carry mask characters only, and neither must the field's text there. Return then gives ssh exactly
the password. Exits 77 when a tool it needs is missing, non-zero with the reason at the first thing
that is wrong."""

import os
import subprocess
import sys
import tempfile
import time

import desktop_app as desktop
from desktop_app import Failure

PASSWORD = "hunter2-x"  # keys that need no Shift
RETURN = 0xFF0D


def pump_until(what, condition, seconds=desktop.DEADLINE):
    """Delivers the bus's events to the listeners until `condition` holds."""
    from gi.repository import GLib
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        while context.pending():
            context.iteration(False)
        found = condition()
        if found:
            return found
        time.sleep(0.05)
    raise Failure("timed out waiting for " + what)


def dialog_field(pyatspi):
    desktop_root = pyatspi.Registry.getDesktop(0)
    for i in range(desktop_root.childCount):
        app = desktop_root.getChildAtIndex(i)
        if app is not None and app.name == "Tarnwick Pair":
            field = desktop.first(app, lambda n: n.name == "Password")
            if field is not None:
                return field
    return None


def typing_is_masked(app_path):
    import pyatspi
    desktop.pyatspi = pyatspi
    heard = []
    pyatspi.Registry.registerEventListener(lambda event: heard.append(str(event.any_data)),
                                           "object:text-changed:insert")
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, TARNWICK_PAIR_ASKPASS=folder, TARNWICK_PAIR_SERVER="web1",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
        ssh = subprocess.Popen(["/bin/sh", "-c", '"$0" "alice@127.0.0.1\'s password: "', app_path], env=env,
                               stdout=subprocess.PIPE, text=True)
        desktop.app_process = ssh
        try:
            field = pump_until("the password field", lambda: dialog_field(pyatspi))
            pump_until("the keyboard focus in the field", lambda: field.getState().contains(pyatspi.STATE_FOCUSED))
            for key in PASSWORD:
                pyatspi.Registry.generateKeyboardEvent(ord(key), None, pyatspi.KEY_SYM)
            pump_until("the typing announced", lambda: len(heard) >= len(PASSWORD))
            said = [text for text in heard if any(key in text for key in PASSWORD)]
            if said:
                raise Failure("the typing was announced as %r" % said)
            if any(key in desktop.text_of(field) for key in PASSWORD):
                raise Failure("the field's text on the bus is %r" % desktop.text_of(field))
            print("typing announced as", heard)
            pyatspi.Registry.generateKeyboardEvent(RETURN, None, pyatspi.KEY_SYM)
            answer, _ = ssh.communicate(timeout=desktop.DEADLINE)
        finally:
            desktop.app_process = None
            if ssh.poll() is None:
                ssh.kill()
    if answer != PASSWORD + "\n":
        raise Failure("ssh read %r" % answer)
    print("ssh read the password")


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    missing = desktop.missing_tool(("Xvfb",))
    if missing:
        print("SKIPPED:", missing, "is missing; run scripts/setup")
        return 77

    def steps():
        with desktop.XServer():
            typing_is_masked(sys.argv[1])

    return desktop.exit_status(steps)


if __name__ == "__main__":
    sys.exit(main())
