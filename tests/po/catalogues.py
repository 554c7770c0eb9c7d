#!/usr/bin/env python3
"""Checks of the translation template and catalogues that msgfmt does not make.

  catalogues.py current TEMPLATE MADE CATALOGUE...
      the committed TEMPLATE has the messages of MADE (made from the sources just now), and each
      catalogue has the template's: update-po was run after the last change of a message
  catalogues.py placeholders CATALOGUE...
      every translation keeps the {placeholders} of its English message
  catalogues.py typography CATALOGUE...
      French texts use "’" and their no-break spaces before ":;!?" and inside « » (po/GLOSSARY.md)

Each fault is printed on a line of its own; the exit status is 1 when there is one.
"""
import re
import sys

# As Language::filled reads them: a name of ASCII letters, digits and '_' in braces.
PLACEHOLDER = re.compile(r"\{([A-Za-z0-9_]+)\}")
ESCAPES = {"n": "\n", "t": "\t", "r": "\r", '"': '"', "\\": "\\", "a": "\a", "b": "\b", "f": "\f", "v": "\v"}


def unquoted(text):
    """The value of a PO string literal ("...") with its C escapes."""
    body = text.strip()[1:-1]
    return re.sub(r"\\(.)", lambda m: ESCAPES.get(m.group(1), m.group(1)), body)


class Entry:
    """One message of a catalogue: its fields ("msgctxt", "msgid", "msgid_plural", "msgstr", "msgstr[1]", ...)."""

    def __init__(self):
        self.fields = {}
        self.fuzzy = False

    @property
    def msgid(self):
        return self.fields.get("msgid")

    @property
    def plural(self):
        return self.fields.get("msgid_plural")

    def translations(self):
        """Each form's number (0 without a plural) and text."""
        return sorted((int(field[7:-1] or 0), text) for field, text in self.fields.items() if field.startswith("msgstr"))

    def key(self):
        return (self.fields.get("msgctxt"), self.msgid, self.plural)


def entries(text):
    """The live entries of a PO file's text (obsolete "#~" ones left out), the header among them."""
    found = [Entry()]
    field = None
    for line in (raw.strip() for raw in text.splitlines()):
        after_translation = field is not None and field.startswith("msgstr")
        if line.startswith("#,"):
            if after_translation:
                found.append(Entry())
                field = None
            found[-1].fuzzy = "fuzzy" in (flag.strip() for flag in line[2:].split(","))
        elif not line or line.startswith("#"):
            continue
        elif line.startswith('"'):
            found[-1].fields[field] += unquoted(line)
        else:
            keyword, _, literal = line.partition(" ")
            if keyword in ("msgctxt", "msgid") and after_translation:
                found.append(Entry())
            field = keyword if keyword != "msgstr" else "msgstr[]"
            found[-1].fields[field] = unquoted(literal)
    return [entry for entry in found if entry.msgid is not None]


def read(path):
    with open(path, encoding="utf-8") as file:
        return entries(file.read())


def names(text):
    return set(PLACEHOLDER.findall(text))


def placeholder_faults(path, catalogue):
    """A form may leave {count} out ("Ein Schlüssel"); every other placeholder must stay, and none may be added."""
    faults = []
    for entry in catalogue:
        if entry.msgid == "" or entry.fuzzy:
            continue
        english = names(entry.msgid) | names(entry.plural or "")
        needed = english - {"count"} if entry.plural is not None else english
        for form, translation in entry.translations():
            if not translation:
                continue
            have = names(translation)
            if not needed <= have or not have <= english:
                faults.append("%s: %r form %d has {%s} where the English has {%s}" % (
                    path, entry.msgid, form, ", ".join(sorted(have)), ", ".join(sorted(english))))
    return faults


# Outside `commands`: a plain apostrophe, or a plain space where French wants a no-break one.
FRENCH_FAULTS = [(re.compile(r"'"), "a plain apostrophe (French writes ’)"),
                 (re.compile(r"[ \u202f]:"), "a space before \":\" other than U+00A0"),
                 (re.compile(r"[ \u00a0][;!?]"), "a space before \";\", \"!\" or \"?\" other than U+202F"),
                 (re.compile(r"« | »"), "a plain space inside « »")]
COMMAND = re.compile(r"`[^`]*`")


def language(catalogue):
    header = next((entry for entry in catalogue if entry.msgid == ""), None)
    found = re.search(r"^Language: *(\S+)", dict(header.translations()).get(0, "") if header else "", re.M)
    return found.group(1) if found else None


def typography_faults(path, catalogue):
    if language(catalogue) != "fr":
        return []
    faults = []
    for entry in catalogue:
        if entry.msgid == "" or entry.fuzzy:
            continue
        for form, translation in entry.translations():
            prose = COMMAND.sub("", translation)
            faults += ["%s: %r form %d has %s" % (path, entry.msgid, form, what)
                       for pattern, what in FRENCH_FAULTS if pattern.search(prose)]
    return faults


def messages(catalogue):
    return {entry.key() for entry in catalogue if entry.msgid != ""}


def currency_faults(template, made, catalogues):
    faults = []
    committed = messages(read(template))
    for key in sorted(messages(read(made)) - committed, key=str):
        faults.append("%s lacks %r: run scripts/update-po" % (template, key[1]))
    for key in sorted(committed - messages(read(made)), key=str):
        faults.append("%s has %r, which the sources no longer say: run scripts/update-po" % (template, key[1]))
    for path in catalogues:
        for key in sorted(committed - messages(read(path)), key=str):
            faults.append("%s lacks %r of the template: run scripts/update-po" % (path, key[1]))
    return faults


def main(arguments):
    if len(arguments) >= 3 and arguments[0] == "current":
        faults = currency_faults(arguments[1], arguments[2], arguments[3:])
    elif len(arguments) >= 2 and arguments[0] == "placeholders":
        faults = [fault for path in arguments[1:] for fault in placeholder_faults(path, read(path))]
    elif len(arguments) >= 2 and arguments[0] == "typography":
        faults = [fault for path in arguments[1:] for fault in typography_faults(path, read(path))]
    else:
        print(__doc__, file=sys.stderr)
        return 2
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
