#!/usr/bin/python3
"""Servers that ask, from the desktop app: the real app driven through the accessibility bus, its ssh runs
asking through the app's own askpass dialogs. Run it in a private D-Bus session:

    dbus-run-session -- desktop_askpass.py APP CLI PARAMETERS.json x11|wayland

x11: a private X server under openbox; wayland: the app native on sway's headless backend.

PARAMETERS names the sshd fixture's port, the password, the phone keys, and for each server of the app's
list its account and the known_hosts file its alias uses. The list holds "Fixture" (logs in with this
computer's key), "PwBox" and "PwTwo" (accounts that accept only their password) and "NewBox" (a server
missing from known_hosts, whose question is ssh's own). Three runs, each checked from outside:

- pairing the first phone: every question comes in a dialog of its own, never two on screen at once, in
  front with the keyboard focus; PwBox gets a wrong password first and asks again saying so; NewBox's
  question shows a fingerprint of the server's host keys and "Trust This Server" writes known_hosts; the
  phone then logs in everywhere;
- removing that phone through the window asks the two passwords again and takes the key off;
- pairing the second phone with NewBox forgotten again: Cancel on PwBox's password and on NewBox's
  question fails those two servers only, each with its reason in the log.

The password is never in an accessible name, description or text. Prints what it saw; exits non-zero
with the reason at the first thing that is wrong."""

import json
import os
import re
import subprocess
import sys

import desktop_app as desktop
from desktop_app import Failure, wait_for
from desktop_app_wayland import Sway

PARTLY_PAIRED = "Paired, but "
UNANSWERED = "the password wasn't given"
UNTRUSTED = "doesn't trust the server yet"


class Parameters:
    def __init__(self, path, app_path):
        with open(path) as file:
            values = json.load(file)
        self.port = values["port"]
        self.password = values["password"]
        self.servers = values["servers"]  # name -> {"account", "known_hosts" of its alias}
        self.trusted_hosts = values["trusted_hosts"]  # a known_hosts file that trusts the server
        self.keys = values["keys"]        # private key paths, one per phone
        self.app = os.path.realpath(app_path)


def can_log_in(parameters, server, key):
    entry = parameters.servers[server]
    return subprocess.run(["/usr/bin/ssh", "-F", "/dev/null", "-o", "BatchMode=yes", "-o", "IdentitiesOnly=yes",
                           "-o", "StrictHostKeyChecking=yes", "-o", "UserKnownHostsFile=" + parameters.trusted_hosts,
                           "-o", "GlobalKnownHostsFile=/dev/null", "-i", key, "-p", str(parameters.port),
                           "-l", entry["account"], "127.0.0.1", "true"],
                          stdin=subprocess.DEVNULL, capture_output=True).returncode == 0


def expect_logins(parameters, key, servers, allowed):
    for server in servers:
        if can_log_in(parameters, server, key) != allowed:
            raise Failure("the phone key %s log in to %s" % ("does not" if allowed else "still can", server))
    print("phone key", "logs in to" if allowed else "is refused by", ", ".join(servers))


def host_fingerprints():
    """The server's host key fingerprints by key type, as ssh-keygen gives them ("ED25519": "SHA256:…")."""
    prints = {}
    for name in sorted(os.listdir("/etc/ssh")):
        if name.startswith("ssh_host_") and name.endswith("_key.pub"):
            line = subprocess.run(["/usr/bin/ssh-keygen", "-lf", os.path.join("/etc/ssh", name)],
                                  capture_output=True, text=True, check=True).stdout.split()
            prints[line[-1].strip("()")] = line[1]
    return prints


# The askpass dialogs: windows of processes running the app's binary, other than the app itself.

def askpass_windows(parameters, app_pid):
    pyatspi = desktop.pyatspi
    desktop_node = pyatspi.Registry.getDesktop(0)
    windows = []
    for i in range(desktop_node.childCount):
        owner = desktop_node.getChildAtIndex(i)
        if owner is None or owner.get_process_id() == app_pid or not runs(owner.get_process_id(), parameters.app):
            continue
        windows += [w for w in (owner.getChildAtIndex(j) for j in range(owner.childCount))
                    if w is not None and desktop.showing(w)]
    return windows


def runs(pid, program):
    try:
        return os.path.realpath("/proc/%d/exe" % pid) == program
    except OSError:
        return False


def words_of(root):
    """Every name, description and text in a tree."""
    for node in desktop.nodes(root):
        yield node.name or ""
        yield node.description or ""
        yield desktop.text_of(node)


def expect_no_password(parameters, roots, where):
    for root in roots:
        if any(parameters.password in words for words in words_of(root)):
            raise Failure("the password is readable in " + where)


def wait_for_dialogs(what, parameters, app_pid, test):
    """Waits until the question dialogs on screen pass `test`; two on screen at once fail at once."""
    def find():
        windows = askpass_windows(parameters, app_pid)
        return (windows,) if len(windows) > 1 or test(windows) else None
    (windows,) = wait_for(what, find)
    if len(windows) > 1:
        raise Failure("%d question dialogs on screen at once" % len(windows))
    return windows


def server_asking(parameters, window):
    words = " ".join(words_of(window))
    named = [name for name in parameters.servers if name in words]
    if len(named) != 1:
        raise Failure("a question dialog names %s, not one server: %s" % (named or "no server", words))
    return named[0], words


def answer_password(parameters, app, window, server, action, refused_before):
    pyatspi = desktop.pyatspi
    field = desktop.first(window, lambda n: n.getRole() == pyatspi.ROLE_PASSWORD_TEXT)
    if field is None:
        raise Failure(server + "'s password question has no password field")
    if not field.getState().contains(pyatspi.STATE_FOCUSED):
        raise Failure(server + "'s password question opened without the focus in its field")
    says_refused = any("refused" in words for words in words_of(window))
    if says_refused != refused_before:
        raise Failure("%s's password question %s that the last password was refused"
                      % (server, "does not say" if refused_before else "says"))
    if action == "cancel":
        desktop.press(window, "Cancel")
        return
    typed = parameters.password if action == "right" else "not " + parameters.password
    # A password field's text is not readable on the bus, so what was typed shows only in what ssh got.
    if not field.queryEditableText().setTextContents(typed):
        raise Failure("the password could not be typed into " + server + "'s field")
    expect_no_password(parameters, [window, app], "the accessibility tree while the question is open")
    desktop.press(window, "OK")


def answer_host_key(parameters, window, server, action, fingerprints):
    words = " ".join(words_of(window))
    shown = re.search(r"(\w+) key fingerprint is (SHA256:[A-Za-z0-9+/]+)", words)
    if not shown or fingerprints.get(shown.group(1)) != shown.group(2):
        raise Failure("%s's question does not show the fingerprint of the server's key: %s" % (server, words))
    desktop.press(window, "Trust This Server" if action == "trust" else "Cancel")
    print("%s: the question showed %s %s; answered %s" % (server, shown.group(1), shown.group(2), action))


def answer_questions(parameters, app, app_pid, plan):
    """Answers the dialogs as they come, each server's actions in turn ("right", "wrong", "cancel" for
    a password; "trust", "cancel" for a host key). Fails on two dialogs at once or one unplanned."""
    pyatspi = desktop.pyatspi
    fingerprints = host_fingerprints()
    pending = {server: list(actions) for server, actions in plan.items()}
    last = {}
    order = []
    while any(pending.values()):
        window = wait_for_dialogs("a question dialog (still to come: %s)" % {k: v for k, v in pending.items() if v},
                                  parameters, app_pid, lambda windows: len(windows) == 1)[0]
        server, _ = server_asking(parameters, window)
        if not pending.get(server):
            raise Failure("an unexpected question from " + server)
        if not desktop.active(window):
            raise Failure(server + "'s question opened without the keyboard focus")
        action = pending[server].pop(0)
        if desktop.first(window, lambda n: n.getRole() == pyatspi.ROLE_PASSWORD_TEXT):
            answer_password(parameters, app, window, server, action, refused_before=last.get(server) == "wrong")
        else:
            answer_host_key(parameters, window, server, action, fingerprints)
        last[server] = action
        order.append("%s:%s" % (server, action))
        wait_for_dialogs(server + "'s question to close", parameters, app_pid, lambda windows: window not in windows)
    print("questions, one at a time:", " ".join(order))


def start_pairing(app, cli, key):
    desktop.press(app, "Pair iPhone Or iPad")
    link_node = wait_for("the pairing link", lambda: desktop.labelled(app, lambda t: t.startswith("tarnwick://")))
    link = link_node.name if link_node.name.startswith("tarnwick://") else desktop.text_of(link_node)
    phone = desktop.Phone(cli, link, key + ".pub")
    code = phone.matching_code()
    shown = wait_for("the matching code on screen",
                     lambda: desktop.labelled(app, lambda t: t.startswith("Matching Code ")))
    if shown.name != "Matching Code " + code:
        raise Failure("the window shows %s, the phone %s" % (shown.name, code))
    desktop.press(app, "Codes Match, Set Up Servers")
    return phone


def log_text(app):
    log = wait_for("the log box", lambda: desktop.first(app, lambda n: n.name == "Log"))
    return desktop.text_of(log)


def pair_answering(parameters, app, process, cli, key, plan):
    phone = start_pairing(app, cli, key)
    try:
        answer_questions(parameters, app, process.pid, plan)
        phone.servers()
    finally:
        phone.close()
    outcome = wait_for("the done screen", lambda: desktop.labelled(
        app, lambda t: t == desktop.SUCCESS or t.startswith(PARTLY_PAIRED)))
    return outcome.name or desktop.text_of(outcome)


def first_phone(parameters, app, process, cli):
    key = parameters.keys[0]
    known_hosts = parameters.servers["NewBox"]["known_hosts"]
    outcome = pair_answering(parameters, app, process, cli, key,
                             {"PwBox": ["wrong", "right"], "PwTwo": ["right"], "NewBox": ["trust"]})
    if outcome != desktop.SUCCESS:
        raise Failure("pairing after every answer was given ended with: " + outcome + "\n" + log_text(app))
    if "[127.0.0.1]:%d " % parameters.port not in open(known_hosts).read():
        raise Failure("trusting NewBox wrote nothing to its known_hosts")
    print("first phone: paired everywhere; NewBox's key is in known_hosts")
    expect_logins(parameters, key, ["Fixture", "PwBox", "PwTwo", "NewBox"], True)


def remove_first_phone(parameters, app, process):
    key = parameters.keys[0]
    tag = open(key + ".pub").read().split()[2]
    desktop.press(app, "Remove From Servers")
    desktop.removal_question(app, tag)
    desktop.press(app, "Remove")
    answer_questions(parameters, app, process.pid, {"PwBox": ["right"], "PwTwo": ["right"]})
    wait_for("the device " + tag + " gone from the list", lambda: desktop.labelled(app, lambda t: t == tag) is None)
    expect_logins(parameters, key, ["Fixture", "PwBox", "PwTwo", "NewBox"], False)


def second_phone_cancelled(parameters, app, process, cli):
    key = parameters.keys[1]
    known_hosts = parameters.servers["NewBox"]["known_hosts"]
    open(known_hosts, "w").close()  # NewBox is a stranger again
    outcome = pair_answering(parameters, app, process, cli, key,
                             {"PwBox": ["cancel"], "PwTwo": ["right"], "NewBox": ["cancel"]})
    expected = PARTLY_PAIRED + "PwBox and NewBox still need the key"
    if not outcome.startswith(expected):
        raise Failure('the done screen says "%s", not "%s…"' % (outcome, expected))
    log = log_text(app)
    for server, reason in (("PwBox", UNANSWERED), ("NewBox", UNTRUSTED)):
        line = next((line for line in log.splitlines() if line.startswith("✗ " + server + ":")), "")
        if reason not in line:
            raise Failure("the log gives %s no line with “%s”:\n%s" % (server, reason, log))
    if open(known_hosts).read():
        raise Failure("Cancel on NewBox's question still wrote its known_hosts")
    print("second phone: Cancel failed PwBox and NewBox only:", outcome)
    expect_logins(parameters, key, ["Fixture", "PwTwo"], True)
    expect_logins(parameters, key, ["PwBox", "NewBox"], False)
    expect_no_password(parameters, [app], "the app's window")


def main():
    if len(sys.argv) != 5 or sys.argv[4] not in ("x11", "wayland"):
        print(__doc__, file=sys.stderr)
        return 2
    app_path, cli, parameters_path, platform = sys.argv[1:]
    parameters = Parameters(parameters_path, app_path)

    def work(process):
        app = wait_for("the app on the accessibility bus", lambda: desktop.application(process.pid))
        wait_for('the window "Tarnwick Pair"', lambda: desktop.frame(app))
        first_phone(parameters, app, process, cli)
        remove_first_phone(parameters, app, process)
        second_phone_cancelled(parameters, app, process, cli)

    def steps():
        if platform == "wayland":
            import pyatspi
            desktop.pyatspi = pyatspi
            desktop.qt_platform = "wayland"
            with Sway():
                desktop.run(app_path, work)
            return
        with desktop.XServer():
            import pyatspi  # once the X server runs, so the accessibility bus knows it
            desktop.pyatspi = pyatspi
            with desktop.WindowManager():
                desktop.run(app_path, work)

    return desktop.exit_status(steps)


if __name__ == "__main__":
    sys.exit(main())
