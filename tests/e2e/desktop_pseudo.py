#!/usr/bin/python3
"""The desktop app in a pseudo language (every message "⟦…⟧", tests/po/pseudo.py), read through the
accessibility bus: a name, description or text without "⟦" is a text that never went through the
catalogue. Run it in a private D-Bus session; it starts a private X server of its own:

    dbus-run-session -- desktop_pseudo.py APP CLI SCREENSHOTS TEMPLATE PSEUDO_PY MSGFMT

Reads the idle window and its menu, the window waiting for a phone and the add-server sheet; then, with a
phone (CLI scan), the matching-code screen, the working screen (held by a server whose ssh waits on a pipe
until the test lets it go), the paired window with that server still needing the key and, without it, the
plain success, and after "Codes Don't Match" the window of a refused pairing; the tray's menu, tooltip and
notification (stand-ins of desktop_trays.py, the window closed under openbox); then the askpass dialog,
where ssh's prompt stays as ssh wrote it; last every state the screenshots render (SCREENSHOTS --pause
waits at each), with the alert, the removal question, the address menu and hundreds of servers. Texts are
read line by line. Exits 77 when a tool it needs is missing, non-zero with every untranslated text it
saw."""

import contextlib
import importlib.util
import json
import os
import re
import subprocess
import sys
import tempfile

import desktop_app as desktop
import desktop_trays as trays
from desktop_app import Failure

LOCAL = {"name": "This computer", "local": True}
REMOTE = {"name": "web-01", "ssh": ["web"], "user": "deploy", "hosts": ["10.0.0.5"]}
HOST = "127.0.0.1"  # where the app says the phone connects (start_app's --host)

SSH_HOSTS = ["web", "box"]  # of ~/.ssh/config; the add-server sheet lists them
PRODUCT = "Tarnwick Pair"  # the window's and the menu's title: a name, the same in every language
PHONE_KEY = ("ecdsa-sha2-nistp256 AAAAE2VjZHNhLXNoYTItbmlzdHAyNTYAAAAIbmlzdHAyNTYAAABBBIChFHtTD6yfmJ6Pq+cv4sIZxwvcP3qmR"
             "bqDpkJjwxJ7LBH2T0PV7YZ7psNBHWTum0xNcnlUDSIZvEu6Ou58DxI= tarnwick-pseudo01\n")
PHONE_TAG = PHONE_KEY.split()[2]  # the paired device's name in the list

# Texts that are rightly the same in every language: the names and addresses of the test's own lists.
UNTRANSLATED = {LOCAL["name"], REMOTE["name"], REMOTE["user"], HOST, *REMOTE["hosts"], *SSH_HOSTS, PRODUCT, "held-01",
                PHONE_TAG}

# The names, accounts, addresses and typed texts of the screenshots' own lists (tests/ui/Screenshots.cpp).
SCREENSHOT_NAMES = {"This computer", "web1", "web2", "db", "nas", "root", "deploy", "postgres", "alice", "web-01",
                    "Build farm in the basement with a long name", "build.example.org", "Anna's iPhone",
                    "wlp2s0", "tun0", "docker0", "b", "secret"}
SCREENSHOT_NAME = re.compile(r"server-\d+|tarnwick-\w+|\d+(\.\d+){3}")
# A phone's key as the line to add to authorized_keys by hand: the user's data.
KEY_LINE = re.compile(r"(ssh-\S+|ecdsa-sha2-\S+) [A-Za-z0-9+/]+=* \S+")
# ssh's own words, which its askpass program shows as ssh wrote them.
SSH_WORDS = re.compile("|".join([r".+'s password:", r"Enter passphrase for key '.+':",
                                 r"The authenticity of host '.+' can't be established\.?",
                                 r"[A-Z0-9]+ key fingerprint is SHA256:\S+\.",
                                 r"This key is not known by any other names\.",
                                 r"but keys of different type are already known for this host\."]))


def untranslated_lines(text, accepted):
    """The lines of a text that never went through the catalogue, line by line: a log box holds many
    messages."""
    return [line for line in (line.strip() for line in text.split("\n"))
            if line and "⟦" not in line and line not in UNTRANSLATED and not is_link(line) and not accepted(line)]


def is_link(text):
    """The pairing link the phone reads: an address, the same in every language."""
    return text.startswith("tarnwick://")


def texts(node):
    return [node.name or "", node.description or "", desktop.text_of(node)]


def untranslated_texts(app, where, accepted=lambda line: False):
    found = set()
    for node in desktop.nodes(app):
        # The application's own node is named by the program and its path, not by a message.
        if desktop.showing(node) and node.getRole() != desktop.pyatspi.ROLE_APPLICATION:
            found |= {"%s: %s %r" % (where, node.getRoleName(), line)
                      for text in texts(node) for line in untranslated_lines(text, accepted)}
    return found


def pseudo_button(app, pseudo, english):
    return desktop.wait_for('a button "%s"' % english, lambda: desktop.button(app, pseudo(english)))


def environment(temp, locale_folder):
    home = os.path.join(temp, "home")
    os.makedirs(os.path.join(home, ".ssh"))
    with open(os.path.join(home, ".ssh", "config"), "w") as file:
        file.write("".join("Host %s\n  HostName 192.0.2.%d\n" % (host, 7 + i) for i, host in enumerate(SSH_HOSTS)))
    config = os.path.join(temp, "pair.json")
    with open(config, "w") as file:
        json.dump({"servers": [LOCAL, REMOTE]}, file)
    for key in [key for key in os.environ if key.startswith("LC_")]:
        del os.environ[key]
    os.environ.update(HOME=home, TARNWICK_PAIR_CONFIG=config, TARNWICK_LOCALE_DIR=locale_folder,
                      LANG="en_US.UTF-8", LC_ALL="en_US.UTF-8", LANGUAGE="en@pseudo")  # glibc 2.41 ignores LANGUAGE in C.UTF-8


def read_the_window(app_path, pseudo):
    found = set()

    def work(process):
        app = desktop.wait_for("the app on the accessibility bus", lambda: desktop.application(process.pid))
        desktop.wait_for("the window", lambda: desktop.first(app, lambda n: n.getRole() == desktop.pyatspi.ROLE_FRAME))
        pseudo_button(app, pseudo, "Pair iPhone Or iPad")
        found.update(untranslated_texts(app, "idle window"))
        found.update(read_the_menu(app, pseudo))

        pseudo_button(app, pseudo, "Pair iPhone Or iPad").queryAction().doAction(0)
        desktop.wait_for("the pairing link", lambda: desktop.labelled(app, is_link))
        found.update(untranslated_texts(app, "waiting window"))
        pseudo_button(app, pseudo, "Cancel").queryAction().doAction(0)

        pseudo_button(app, pseudo, "Add From SSH Config…").queryAction().doAction(0)
        desktop.wait_for("the add-server sheet", lambda: desktop.labelled(app, lambda t: t == pseudo("Add A Server From Your SSH Config")))
        found.update(untranslated_texts(app, "add-server sheet"))

    desktop.run(app_path, work)
    return found


def read_the_menu(app, pseudo):
    """The window's menu, which holds what a tray's menu holds where there is none."""
    menu = desktop.wait_for("the window's menu", lambda: desktop.first(
        app, lambda n: n.getRole() == desktop.pyatspi.ROLE_MENU_ITEM and n.name == PRODUCT))
    menu.queryAction().doAction(0)
    desktop.wait_for("the menu open", lambda: desktop.labelled(app, lambda t: t == pseudo("Reload Server List")))
    found = untranslated_texts(app, "window menu")
    desktop.pyatspi.Registry.generateKeyboardEvent(0xff1b, None, desktop.pyatspi.KEY_SYM)  # Escape
    desktop.wait_for("the menu closed", lambda: not desktop.labelled(app, lambda t: t == pseudo("Reload Server List")))
    return found


@contextlib.contextmanager
def in_english():
    """The phone's terminal in English: desktop.Phone reads its matching code from the output."""
    os.environ["LANGUAGE"] = "en"
    try:
        yield
    finally:
        os.environ["LANGUAGE"] = "en@pseudo"


def start_pairing(app, pseudo, cli, key):
    pseudo_button(app, pseudo, "Pair iPhone Or iPad").queryAction().doAction(0)
    link_node = desktop.wait_for("the pairing link", lambda: desktop.labelled(app, is_link))
    link = link_node.name if is_link(link_node.name) else desktop.text_of(link_node)
    with in_english():
        phone = desktop.Phone(cli, link, key)
    phone.matching_code()
    pseudo_button(app, pseudo, "Codes Match, Set Up Servers")
    return phone


def read_the_pairings(app_path, pseudo, cli, key, held):
    found = set()

    def work(process):
        app = desktop.wait_for("the app on the accessibility bus", lambda: desktop.application(process.pid))
        phone = start_pairing(app, pseudo, cli, key)
        try:
            found.update(untranslated_texts(app, "matching-code screen"))
            pseudo_button(app, pseudo, "Codes Match, Set Up Servers").queryAction().doAction(0)
            working = pseudo("Setting up your servers… approve any 1Password prompts on this computer.")
            desktop.wait_for("the working screen", lambda: desktop.labelled(app, lambda t: t == working))
            found.update(untranslated_texts(app, "working screen"))
            held.release()
            phone.servers()
            desktop.wait_for("the new device listed", lambda: desktop.labelled(app, lambda t: t == PHONE_TAG))
            found.update(untranslated_texts(app, "paired window, a server still needing the key",
                                            lambda line: KEY_LINE.fullmatch(line) is not None))
        finally:
            phone.close()

        # Without the held server every server takes the key: the plain success.
        write_servers([LOCAL])
        desktop.wait_for("the held server gone from the list",
                         lambda: desktop.labelled(app, lambda t: t == held.name) is None)
        phone = start_pairing(app, pseudo, cli, key)
        try:
            pseudo_button(app, pseudo, "Codes Match, Set Up Servers").queryAction().doAction(0)
            phone.servers()
            success = pseudo("Paired. On your iPhone or iPad, tap a server and look at it to connect.")
            desktop.wait_for("the success text", lambda: desktop.labelled(app, lambda t: t == success))
            found.update(untranslated_texts(app, "paired window"))
        finally:
            phone.close()

        phone = start_pairing(app, pseudo, cli, key)
        try:
            pseudo_button(app, pseudo, "Codes Don't Match").queryAction().doAction(0)
            refused = pseudo("The codes didn't match, so nothing was set up.")
            desktop.wait_for("the refusal", lambda: desktop.labelled(app, lambda t: t == refused))
            found.update(untranslated_texts(app, "refused pairing"))
        finally:
            phone.close()

    desktop.run(app_path, work)
    return found


def read_the_tray(app_path, pseudo, cli, key):
    """The tray's menu and tooltip (a stand-in watcher, the menu over dbusmenu), and the notification of a
    phone that asks while the window is closed."""
    watcher, notifications = trays.Watcher(), trays.Service("notifications")
    found = set()

    def check(where, texts):
        found.update("%s: %r" % (where, line) for text in texts for line in untranslated_lines(text, lambda _: False))

    def work(process):
        item = watcher.item("the app's item")
        check("tray menu", [label for _, label, _ in item.entries() if label != "-"])
        app = desktop.wait_for("the app on the accessibility bus", lambda: desktop.application(process.pid, with_windows=False))
        item.click(pseudo("Pair iPhone Or iPad…"))
        desktop.wait_for("the window", lambda: desktop.frame(app))
        pseudo_button(app, pseudo, "Pair iPhone Or iPad").queryAction().doAction(0)
        link_node = desktop.wait_for("the pairing link", lambda: desktop.labelled(app, is_link))
        link = link_node.name if is_link(link_node.name) else desktop.text_of(link_node)
        trays.close_window(app)
        with in_english():
            phone = desktop.Phone(cli, link, key)
        try:
            phone.matching_code()
            notice = notifications.next_line(lambda got: got.startswith("notify "), "a notification")
            summary, body, actions = notice.split(" ", 2)[2].split("\t")
            check("notification", [summary, body, *actions.split(",")[1::2]])
            check("tray tooltip", [item.get("ToolTip")[2]])
            pseudo_button(app, pseudo, "Codes Don't Match").queryAction().doAction(0)
        finally:
            phone.close()
        trays.quit_from_the_tray(item, process, pseudo("Quit Tarnwick Pair"))

    try:
        desktop.run(app_path, work)
    finally:
        watcher.close()
        notifications.close()
    return found


ASKPASS_SERVER = "web1"
ASKPASS_PROMPT = "deploy@127.0.0.1's password: "  # ssh's own words: passed in, shown as written


def allowed_in_screenshots(line):
    return line in SCREENSHOT_NAMES or any(form.fullmatch(line) for form in (SCREENSHOT_NAME, KEY_LINE, SSH_WORDS))


def read_every_screen(screenshots, temp):
    """ui_screenshots --pause: every state it renders, read through the accessibility bus as it waits."""
    found = set()
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    process = desktop.app_process = subprocess.Popen([screenshots, "--pause", os.path.join(temp, "shots")], env=env,
                                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        shots = 0
        for line in process.stdout:
            where = os.path.splitext(os.path.basename(line.strip()))[0]
            app = desktop.wait_for("the screenshots on the accessibility bus", lambda: desktop.application(process.pid))
            found |= untranslated_texts(app, where, accepted=allowed_in_screenshots)
            shots += 1
            process.stdin.write("\n")
            process.stdin.flush()
        if process.wait(60) != 0 or shots == 0:
            raise Failure("ui_screenshots ended with status %d after %d pictures" % (process.returncode, shots))
        print("read", shots, "screens of the screenshots")
    finally:
        desktop.app_process = None
        if process.poll() is None:
            process.kill()
            process.wait()
    return found


def read_the_askpass_dialog(app_path):
    """The app as ssh runs its askpass program, with a password prompt."""
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, TARNWICK_PAIR_ASKPASS=folder, TARNWICK_PAIR_SERVER=ASKPASS_SERVER,
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
        process = desktop.app_process = subprocess.Popen([app_path, ASKPASS_PROMPT], env=env,
                                                         stdout=subprocess.DEVNULL)
        try:
            app = desktop.wait_for("the askpass dialog on the accessibility bus",
                                   lambda: desktop.application(process.pid))
            desktop.wait_for("the password field", lambda: desktop.first(
                app, lambda n: n.getRole() == desktop.pyatspi.ROLE_PASSWORD_TEXT))
            return untranslated_texts(app, "askpass dialog", lambda line: SSH_WORDS.fullmatch(line) is not None)
        finally:
            desktop.app_process = None
            process.kill()
            process.wait()


class HeldServer:
    """A server whose ssh waits on a pipe until the test lets it go: the setup stays on its working screen
    till then, and the server fails after it (its connection closes at once)."""

    def __init__(self, temp):
        self.pipe = os.path.join(temp, "held")
        os.mkfifo(self.pipe)
        self.name = "held-01"
        self.entry = {"name": self.name, "ssh": ["-o", "ProxyCommand=cat " + self.pipe, "held"],
                      "user": "deploy", "hosts": ["127.0.0.1"]}

    def release(self):
        open(self.pipe, "w").close()


def write_servers(servers):
    with open(os.environ["TARNWICK_PAIR_CONFIG"], "w") as file:
        json.dump({"servers": servers}, file)


def pairing_setup(temp, held):
    """This computer, whose setup needs no server (the key goes to HOME's authorized_keys), and the held
    server; the phone's key."""
    write_servers([LOCAL, held.entry])
    key = os.path.join(temp, "phone.pub")
    with open(key, "w") as file:
        file.write(PHONE_KEY)
    return key


def main():
    if len(sys.argv) != 7:
        print(__doc__, file=sys.stderr)
        return 2
    app_path, cli, screenshots, template, pseudo_py, msgfmt = sys.argv[1:]
    missing = desktop.missing_tool(["Xvfb", "openbox", msgfmt])
    if missing:
        print("missing:", missing, file=sys.stderr)
        return 77
    spec = importlib.util.spec_from_file_location("pseudo", pseudo_py)
    sys.path.insert(0, os.path.dirname(pseudo_py))  # pseudo.py reads with catalogues.py beside it
    generator = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(generator)

    def steps():
        with tempfile.TemporaryDirectory() as temp:
            locale_folder = os.path.join(temp, "locale")
            subprocess.run([sys.executable, pseudo_py, template, locale_folder, msgfmt], check=True)
            environment(temp, locale_folder)
            with desktop.XServer():
                import pyatspi
                from gi.repository import Gio, GLib
                desktop.pyatspi = pyatspi
                trays.Gio, trays.GLib = Gio, GLib
                found = read_the_window(app_path, generator.pseudo)
                held = HeldServer(temp)
                key = pairing_setup(temp, held)
                found |= read_the_pairings(app_path, generator.pseudo, cli, key, held)
                with desktop.WindowManager():
                    found |= read_the_tray(app_path, generator.pseudo, cli, key)
                found |= read_the_askpass_dialog(app_path)
                found |= read_every_screen(screenshots, temp)
                if found:
                    raise Failure("texts that did not go through the catalogue:\n  " + "\n  ".join(sorted(found)))

    return desktop.exit_status(steps)


if __name__ == "__main__":
    sys.exit(main())
