#!/usr/bin/python3
"""A GTK application that starts another one the way file managers, docks and launchers do: through a
launcher entry and GDK's launch context, which hands the new process the desktop's proof of a user's
launch (DESKTOP_STARTUP_ID: an X11 startup id, or on Wayland an xdg-activation token).

    gtk_launcher.py ENTRY.desktop PROGRAM [ARGUMENT...]

Shows a window titled "Launcher" with one button, "Start"; a click on it, or a line "launch" on the
standard input, starts PROGRAM with the arguments through a copy of ENTRY whose Exec line runs it.
Prints "ready" once the window manager has given its window the focus, "pointer in" when the pointer
enters the button, and "launched ID" for each start (ID as the
launch context made it, empty when it made none). Runs until its standard input closes."""

import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gio, GLib, Gtk  # noqa: E402


def say(line):
    print(line, flush=True)


def entry_running(entry_path, command):
    entry = GLib.KeyFile()
    entry.load_from_file(entry_path, GLib.KeyFileFlags.KEEP_TRANSLATIONS)
    entry.set_string("Desktop Entry", "Exec", " ".join(GLib.shell_quote(part) for part in command))
    if "TryExec" in entry.get_keys("Desktop Entry")[0]:
        entry.remove_key("Desktop Entry", "TryExec")
    return Gio.DesktopAppInfo.new_from_keyfile(entry)


def launch(app, event_time):
    context = Gdk.Display.get_default().get_app_launch_context()
    context.set_timestamp(event_time)
    started = []
    context.connect("launched", lambda _context, _info, data: started.append(data.unpack().get("startup-notification-id", "")))
    app.launch([], context)
    say("launched " + (started[0] if started else ""))


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    app = entry_running(sys.argv[1], sys.argv[2:])
    window = Gtk.Window(title="Launcher")
    window.set_default_size(640, 480)
    button = Gtk.Button(label="Start")
    button.connect("clicked", lambda _button: launch(app, Gtk.get_current_event_time()))
    button.connect("enter-notify-event", lambda *_: say("pointer in"))
    window.add(button)
    window.connect("destroy", Gtk.main_quit)
    announced = []

    # Focused as the window manager says, which needs no keyboard on the seat.
    def activated(_window, event):
        if event.new_window_state & Gdk.WindowState.FOCUSED and not announced:
            announced.append(True)
            say("ready")
        return False

    window.connect("window-state-event", activated)

    def command(channel, condition):
        line = channel.readline()
        if not line or condition & GLib.IO_HUP:
            Gtk.main_quit()
            return False
        if line.strip() == "launch":
            launch(app, Gtk.get_current_event_time())
        return True

    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IO_IN | GLib.IO_HUP, command)
    window.show_all()
    Gtk.main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
