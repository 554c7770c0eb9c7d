#!/usr/bin/env python3
"""tarnwick-pair in a pseudo language (every message "⟦…⟧", tests/po/pseudo.py): a line of its output
without "⟦" is a text that never went through the catalogue.

  pseudo_translation.py TARNWICK_PAIR TEMPLATE PSEUDO_PY MSGFMT
"""
import json
import os
import subprocess
import sys
import tempfile

LOCAL = {"name": "This computer", "local": True}
REMOTE = {"name": "web-01", "ssh": ["web"], "user": "deploy", "hosts": ["10.0.0.5"]}

# The runs, each with the words that it must say (so that a run that says nothing fails too).
RUNS = [
    (["--help"], "úságé"),
    (["servers"], "áccóúnt"),
    (["add", "nowhere"], "nowhere"),
    (["remove", "nobody"], "nobody"),
    (["revoke", "tarnwick-ABCDEFGH"], "tarnwick-ABCDEFGH"),
    (["devices"], "dévícés"),
    (["frobnicate"], "frobnicate"),
    (["servers", "--bogus"], "--bogus"),
]

# Lines that are rightly the same in every language, each exactly as `servers` prints it.
UNTRANSLATED = {
    LOCAL["name"]: "a server's name is the user's",
    REMOTE["name"]: "a server's name is the user's",
    "  ssh " + " ".join(REMOTE["ssh"]): "the command line that reaches the server",
}


def make_catalogue(pseudo_py, template, msgfmt, folder):
    subprocess.run([sys.executable, pseudo_py, template, folder, msgfmt], check=True, stdout=subprocess.DEVNULL)


def environment(temp, locale_folder):
    home = os.path.join(temp, "home")
    os.makedirs(os.path.join(home, ".ssh"))
    with open(os.path.join(home, ".ssh", "config"), "w") as file:
        file.write("Host web\n  HostName 192.0.2.7\n")
    config = os.path.join(temp, "pair.json")
    with open(config, "w") as file:
        json.dump({"servers": [LOCAL, REMOTE]}, file)
    env = {key: value for key, value in os.environ.items() if not key.startswith("LC_")}
    env.update(HOME=home, TARNWICK_PAIR_CONFIG=config, TARNWICK_LOCALE_DIR=locale_folder,
               LANG="en_US.UTF-8", LC_ALL="en_US.UTF-8", LANGUAGE="en@pseudo")  # glibc 2.41 ignores LANGUAGE in C.UTF-8
    return env


def faults_of_run(program, arguments, expected, env):
    run = subprocess.run([program] + arguments, env=env, capture_output=True, text=True, timeout=60)
    output = run.stdout + run.stderr
    command = " ".join(["tarnwick-pair"] + arguments)
    faults = ["%s: untranslated line %r" % (command, line)
              for line in output.splitlines() if line.strip() and "⟦" not in line and line not in UNTRANSLATED]
    if expected not in output:
        faults.append("%s: expected %r in its output, got %r" % (command, expected, output))
    return faults


def main(arguments):
    if len(arguments) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    program, template, pseudo_py, msgfmt = arguments
    with tempfile.TemporaryDirectory() as temp:
        locale_folder = os.path.join(temp, "locale")
        make_catalogue(pseudo_py, template, msgfmt, locale_folder)
        env = environment(temp, locale_folder)
        faults = [fault for args, expected in RUNS for fault in faults_of_run(program, args, expected, env)]
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
