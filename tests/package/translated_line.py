#!/usr/bin/env python3
"""Which line a program's help should show in a language, read from that language's catalogue.

  translated_line.py CATALOGUE HELP
      CATALOGUE: the catalogue as msgunfmt writes it; HELP: the program's --help in English.
      Prints the first line of the translation of the catalogue's message that holds the help's first
      line (else of any message that is a piece of the help), or nothing when the catalogue translates
      no piece of the help yet.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "po"))
import catalogues  # noqa: E402


def lines(text):
    return [line for line in text.splitlines() if line.strip()]


def main(catalogue_path, help_path):
    with open(help_path, encoding="utf-8") as file:
        help_lines = lines(file.read())
    if not help_lines:
        return 1
    pieces = []
    for entry in catalogues.read(catalogue_path):
        translation = dict(entry.translations()).get(0, "")
        if not entry.msgid or not lines(translation) or translation == entry.msgid:
            continue
        if all(line in help_lines for line in lines(entry.msgid)):
            pieces.append((help_lines[0] not in lines(entry.msgid), lines(translation)[0]))
    if pieces:
        print(min(pieces, key=lambda piece: piece[0])[1])
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
