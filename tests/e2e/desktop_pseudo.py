#!/usr/bin/python3
"""The desktop app in a pseudo language (every message "⟦…⟧", tests/po/pseudo.py), read through the
accessibility bus: a name, description or text without "⟦" is a text that never went through the
catalogue. Run it in a private D-Bus session; it starts a private X server of its own:

    dbus-run-session -- desktop_pseudo.py APP TEMPLATE PSEUDO_PY MSGFMT

Reads the idle window, the window waiting for a phone and the add-server sheet. Exits 77 when a tool it
needs is missing, non-zero with every untranslated text it saw."""

import importlib.util
import json
import os
import subprocess
import sys
import tempfile

import desktop_app as desktop
from desktop_app import Failure

LOCAL = {"name": "This computer", "local": True}
REMOTE = {"name": "web-01", "ssh": ["web"], "user": "deploy", "hosts": ["10.0.0.5"]}
HOST = "127.0.0.1"  # where the app says the phone connects (start_app's --host)

SSH_HOSTS = ["web", "box"]  # of ~/.ssh/config; the add-server sheet lists them
PRODUCT = "Tarnwick Pair"  # the window's and the menu's title: a name, the same in every language

# Texts that are rightly the same in every language: the names and addresses of the test's own lists.
UNTRANSLATED = {LOCAL["name"], REMOTE["name"], REMOTE["user"], HOST, *REMOTE["hosts"], *SSH_HOSTS, PRODUCT}


def untranslated(text):
    return bool(text.strip()) and "⟦" not in text and text not in UNTRANSLATED and not is_link(text)


def is_link(text):
    """The pairing link the phone reads: an address, the same in every language."""
    return text.startswith("tarnwick://")


def texts(node):
    return [node.name or "", node.description or "", desktop.text_of(node)]


def untranslated_texts(app, where):
    found = set()
    for node in desktop.nodes(app):
        # The application's own node is named by the program and its path, not by a message.
        if desktop.showing(node) and node.getRole() != desktop.pyatspi.ROLE_APPLICATION:
            found |= {"%s: %s %r" % (where, node.getRoleName(), text) for text in texts(node) if untranslated(text)}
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

        pseudo_button(app, pseudo, "Pair iPhone Or iPad").queryAction().doAction(0)
        desktop.wait_for("the pairing link", lambda: desktop.labelled(app, is_link))
        found.update(untranslated_texts(app, "waiting window"))
        pseudo_button(app, pseudo, "Cancel").queryAction().doAction(0)

        pseudo_button(app, pseudo, "Add From SSH Config…").queryAction().doAction(0)
        desktop.wait_for("the add-server sheet", lambda: desktop.labelled(app, lambda t: t == pseudo("Add A Server From Your SSH Config")))
        found.update(untranslated_texts(app, "add-server sheet"))

    desktop.run(app_path, work)
    if found:
        raise Failure("texts that did not go through the catalogue:\n  " + "\n  ".join(sorted(found)))


def main():
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    app_path, template, pseudo_py, msgfmt = sys.argv[1:]
    missing = desktop.missing_tool(["Xvfb", msgfmt])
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
                desktop.pyatspi = pyatspi
                read_the_window(app_path, generator.pseudo)

    return desktop.exit_status(steps)


if __name__ == "__main__":
    sys.exit(main())
