#!/usr/bin/env python3
"""The catalogue checks find the faults they are for, and nothing in catalogues without them."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import catalogues  # noqa: E402

HEADER = 'msgid ""\nmsgstr ""\n"Language: de\\n"\n"Plural-Forms: nplurals=2; plural=(n != 1);\\n"\n\n'


def catalogue_file(folder, name, body, language="de"):
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8") as file:
        file.write(HEADER.replace("Language: de", "Language: " + language) + body)
    return path


class Placeholders(unittest.TestCase):
    def test_each_translation_keeps_the_english_placeholders(self):
        cases = [
            # (entry, messages whose translation is at fault)
            ('msgid "{name}: key added for {user}"\nmsgstr "Schlüssel für {user}: {name}"\n', []),
            ('msgid "{name}: key added"\nmsgstr "{Name}: Schlüssel hinzugefügt"\n', ["{name}: key added"]),
            ('msgid "{name}: key added"\nmsgstr "Schlüssel hinzugefügt"\n', ["{name}: key added"]),
            ('msgid "Key added"\nmsgstr "{name}: Schlüssel hinzugefügt"\n', ["Key added"]),
            ('msgid "{name}: key added"\nmsgstr ""\n', []),
            ('#, fuzzy\nmsgid "{name}: key added"\nmsgstr "Schlüssel"\n', []),
            ('msgid ""\n"{name}: a message "\n"on two lines"\nmsgstr ""\n"eine Meldung "\n"für {name}"\n', []),
            ('msgid "One key on {server}"\nmsgid_plural "{count} keys on {server}"\n'
             'msgstr[0] "Ein Schlüssel auf {server}"\nmsgstr[1] "{count} Schlüssel auf {server}"\n', []),
            ('msgid "One key on {server}"\nmsgid_plural "{count} keys on {server}"\n'
             'msgstr[0] "Ein Schlüssel"\nmsgstr[1] "{count} Schlüssel auf {server}"\n', ["One key on {server}"]),
            ('msgid "{count} key"\nmsgid_plural "{count} keys"\nmsgstr[0] "{count} Schlüssel"\nmsgstr[1] "{anzahl} Schlüssel"\n',
             ["{count} key"]),
            ('msgctxt "button"\nmsgid "Add {name}"\nmsgstr "{name} hinzufügen"\n', []),
            ('#~ msgid "{name} gone"\n#~ msgstr "weg"\n', []),
        ]
        with tempfile.TemporaryDirectory() as folder:
            for body, faulty in cases:
                with self.subTest(body=body):
                    path = catalogue_file(folder, "de.po", body)
                    faults = catalogues.placeholder_faults(path, catalogues.read(path))
                    self.assertEqual(len(faults), len(faulty), faults)
                    for message, fault in zip(faulty, faults):
                        self.assertIn(repr(message), fault)


class FrenchTypography(unittest.TestCase):
    def test_plain_apostrophes_and_spaces_are_named_outside_commands(self):
        nbsp, narrow = "\u00a0", "\u202f"
        cases = [
            # (translation, faults)
            ("Associé" + nbsp + ": l’appareil", 0),
            ("Associé : l’appareil", 1),
            ("l'appareil", 1),
            ("Vraiment" + narrow + "? Oui" + narrow + "; non" + narrow + "!", 0),
            ("Vraiment ? Oui ; non", 1),
            ("«" + nbsp + "Associer" + nbsp + "»", 0),
            ("« Associer »", 1),
            ("Lancez `sudo sh -c 'echo ok'` puis {host}:{port}", 0),
        ]
        with tempfile.TemporaryDirectory() as folder:
            for translation, count in cases:
                with self.subTest(translation=translation):
                    body = 'msgid "Text"\nmsgstr "%s"\n' % translation
                    french = catalogue_file(folder, "fr.po", body, "fr")
                    self.assertEqual(len(catalogues.typography_faults(french, catalogues.read(french))), count)
                    german = catalogue_file(folder, "de.po", body)
                    self.assertEqual(catalogues.typography_faults(german, catalogues.read(german)), [])


class Currency(unittest.TestCase):
    def test_a_message_missing_from_the_template_or_a_catalogue_is_named(self):
        said = 'msgid "Said"\nmsgstr ""\n\n'
        new = 'msgid "New"\nmsgstr ""\n\n'
        context = 'msgctxt "button"\nmsgid "Said"\nmsgstr ""\n\n'
        cases = [
            # (template, made from the sources, catalogue, messages named)
            (said, said, said, []),
            (said, said + new, said, ["New"]),
            (said + new, said, said + new, ["New"]),
            (said + new, said + new, said + '#, fuzzy\nmsgid "New"\nmsgstr "Neu"\n', []),
            (said + new, said + new, said + '#~ msgid "New"\n#~ msgstr "Neu"\n', ["New"]),
            (said, said + context, said, ["Said"]),
        ]
        with tempfile.TemporaryDirectory() as folder:
            for template, made, catalogue, named in cases:
                with self.subTest(template=template, made=made, catalogue=catalogue):
                    faults = catalogues.currency_faults(catalogue_file(folder, "t.pot", template),
                                                        catalogue_file(folder, "made.pot", made),
                                                        [catalogue_file(folder, "de.po", catalogue)])
                    self.assertEqual(len(faults), len(named), faults)
                    for message, fault in zip(named, faults):
                        self.assertIn(repr(message), fault)


if __name__ == "__main__":
    unittest.main()
