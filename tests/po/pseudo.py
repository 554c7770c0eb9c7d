#!/usr/bin/env python3
"""Makes a pseudo-translated catalogue from the template, to show which texts never go through it.

  pseudo.py TEMPLATE FOLDER [MSGFMT]
      writes FOLDER/en@pseudo/LC_MESSAGES/tarnwick-pair.mo

Each line of each translation is its English line between "⟦" and "⟧" with the ASCII vowels accented, so a
text that reaches the user unmarked stands out, while every {placeholder} is kept as it is for Language
to fill in. "default:LTR" stays untranslated: it chooses the layout direction, not a text.
"""
import os
import re
import subprocess
import sys

from catalogues import PLACEHOLDER, read

LANGUAGE = "en@pseudo"
DOMAIN = "tarnwick-pair"
ACCENTED = str.maketrans("aeiouAEIOU", "áéíóúÁÉÍÓÚ")
UNTRANSLATED = {"default:LTR"}
HEADER = ("Project-Id-Version: Tarnwick Pair\n"
          "PO-Revision-Date: 2027-01-01 00:00+0000\n"
          "Last-Translator: pseudo.py\n"
          "Language-Team: none\n"
          "MIME-Version: 1.0\n"
          "Content-Type: text/plain; charset=UTF-8\n"
          "Content-Transfer-Encoding: 8bit\n"
          "Language: " + LANGUAGE + "\n"
          "Plural-Forms: nplurals=2; plural=(n != 1);\n")


def accented(text):
    """The vowels outside the {placeholders} accented."""
    parts = PLACEHOLDER.split(text)
    # split() puts each placeholder's name at the odd places.
    return "".join(part.translate(ACCENTED) if index % 2 == 0 else "{" + part + "}" for index, part in enumerate(parts))


def pseudo(text):
    """Each non-empty line marked on its own: a terminal shows the lines of a long message one by one."""
    return "\n".join("⟦" + accented(line) + "⟧" if line else line for line in text.split("\n"))


def quoted(text):
    escaped = text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n").replace("\t", "\\t")
    return '"' + escaped + '"'


def entry_text(entry):
    lines = ["#, no-c-format"]
    if "msgctxt" in entry.fields:
        lines.append("msgctxt " + quoted(entry.fields["msgctxt"]))
    lines.append("msgid " + quoted(entry.msgid))
    keep = entry.msgid in UNTRANSLATED
    if entry.plural is None:
        lines.append("msgstr " + quoted("" if keep else pseudo(entry.msgid)))
    else:
        lines.append("msgid_plural " + quoted(entry.plural))
        lines.append("msgstr[0] " + quoted(pseudo(entry.msgid)))
        lines.append("msgstr[1] " + quoted(pseudo(entry.plural)))
    return "\n".join(lines) + "\n"


def catalogue_text(template):
    messages = [entry_text(entry) for entry in read(template) if entry.msgid != ""]
    return "\n".join(['msgid ""\nmsgstr ' + quoted(HEADER) + "\n"] + messages)


def main(arguments):
    if len(arguments) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    template, folder = arguments[0], arguments[1]
    msgfmt = arguments[2] if len(arguments) == 3 else "msgfmt"
    messages_folder = os.path.join(folder, LANGUAGE, "LC_MESSAGES")
    os.makedirs(messages_folder, exist_ok=True)
    po = os.path.join(messages_folder, DOMAIN + ".po")
    with open(po, "w", encoding="utf-8") as file:
        file.write(catalogue_text(template))
    subprocess.run([msgfmt, "--check", "--output-file=" + os.path.join(messages_folder, DOMAIN + ".mo"), po], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
