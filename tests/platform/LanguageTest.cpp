/*
 * Checks how messages are looked up, put into the plural form a language needs, and filled with
 * values, and where a program finds its catalogues. The lookup tests first create an InLanguage
 * object and then call the i18n functions while it is in scope, so the order matters. The search
 * for the catalogue folder depends on where the running program lies, so it is tested by copying a
 * small probe program to several places and reading what it prints.
 */
#include "platform/language/Language.hpp"

#include "support/InLanguage.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

namespace {

using TestSupport::InLanguage;

TEST(Language, FilledPutsEachValueInPlaceOfItsName)
{
    // Only a name with a value is replaced; unknown names, empty braces and unclosed ones stay as
    // written. Doubled braces are no escape: in "{{name}}" the inner placeholder is filled and the
    // outer pair remains.
    const struct {
        std::string pattern;
        std::string expected;
    } cases[]{
        {"{name}: key added for {user}", "web1: key added for ann"},
        {"{user} on {name}, {user} again", "ann on web1, ann again"},
        {"no braces at all", "no braces at all"},
        {"{unknown} and {name}", "{unknown} and web1"},
        {"{} and {not a name} and {name}", "{} and {not a name} and web1"},
        {"a lone { before {name}", "a lone { before web1"},
        {"{{name}}", "{web1}"},
        {"unclosed {name", "unclosed {name"},
        {"{brace}", "{user}"},
        {"", ""},
    };
    for (const auto& [pattern, expected] : cases) {
        // A value that looks like a placeholder stays as it is: one pass.
        EXPECT_EQ(Language::filled(pattern, {{"name", "web1"}, {"user", "ann"}, {"brace", "{user}"}}), expected)
            << pattern;
    }
}

TEST(Language, CountsChooseTheCataloguesForm)
{
    const std::pair<const char*, const char*> servers{"{count} server", "{count} servers"};
    const std::pair<const char*, const char*> devices{"{count} device", "{count} devices"};
    const struct {
        const char* language;
        std::pair<const char*, const char*> message;
        unsigned long count;
        std::string expected;
    } cases[]{
        {"de", servers, 1, "1 Server"},
        {"de", servers, 2, "2 Server"},
        {"de", devices, 1, "1 Gerät"},
        {"de", devices, 0, "0 Geräte"},
        {"de", devices, 2, "2 Geräte"},
        {"fr", devices, 0, "0 appareil"},
        {"fr", devices, 1, "1 appareil"},
        {"fr", devices, 2, "2 appareils"},
        {"pl", servers, 1, "1 serwer"},
        {"pl", servers, 3, "3 serwery"},
        {"pl", servers, 5, "5 serwerów"},
        {"pl", servers, 12, "12 serwerów"},
        {"pl", servers, 22, "22 serwery"},
        // Without a catalogue for the language: English, whose singular is for 1 alone.
        {"es", devices, 0, "0 devices"},
        {"es", devices, 1, "1 device"},
        {"es", servers, 2, "2 servers"},
    };
    for (const auto& [language, message, count, expected] : cases) {
        // A named object lives to the end of the iteration; an unnamed temporary would be gone
        // before the lookup.
        const InLanguage in(language);
        EXPECT_EQ(i18np(message.first, message.second, count), expected) << language << " " << count;
    }
}

TEST(Language, TranslationsPlaceTheValuesWhereTheirLanguageWantsThem)
{
    const InLanguage in("de");
    EXPECT_EQ(i18n("{name}: key added for {user}", {{"name", "web1"}, {"user", "ann"}}),
              "Schlüssel für ann hinzugefügt: web1");
    // {count} is filled from the count argument, not from the list of values. A singular may leave
    // it out, as this one does.
    EXPECT_EQ(i18np("One key on {server}", "{count} keys on {server}", 1, {{"server", "web1"}}), "Ein Schlüssel auf web1");
    EXPECT_EQ(i18np("One key on {server}", "{count} keys on {server}", 3, {{"server", "web1"}}), "3 Schlüssel auf web1");
    // A message without a translation is still filled, so the fallback never shows raw
    // placeholders for values that were given.
    EXPECT_EQ(i18n("not in the catalogue: {name}", {{"name", "web1"}}), "not in the catalogue: web1");
}

TEST(Language, AContextChoosesItsOwnTranslation)
{
    const InLanguage in("de");
    // The same English word has separate entries with and without a context, so dropping the
    // context changes the translation.
    EXPECT_EQ(i18nc("button", "Add"), "Hinzufügen");
    EXPECT_EQ(i18n("Add"), "Plus");
    EXPECT_EQ(i18nc("menu", "Add"), "Add") << "a context the catalogue lacks stays English";
    EXPECT_EQ(i18n(""), "") << "the empty message is not the catalogue's header";
}

TEST(Language, TheCatalogueNamesTheLanguageAndItsDirection)
{
    const struct {
        const char* asked;
        std::string language;
        bool rightToLeft;
    } cases[]{
        {"de", "de", false},
        {"ur", "ur", true},
        {"es:fr", "fr", false},
        {"es", "", false},
    };
    for (const auto& [asked, language, rightToLeft] : cases) {
        const InLanguage in(asked);
        EXPECT_EQ(Language::messagesLanguage(), language) << asked;
        EXPECT_EQ(Language::readsRightToLeft(), rightToLeft) << asked;
    }
}

// What the probe program says when it lies at `program` (and TARNWICK_LOCALE_DIR names no folder).
std::string catalogueFolderOf(const std::filesystem::path& program)
{
    // The single quotes keep spaces in the path together, so the path itself must contain no
    // single quote.
    const std::string command = "env -u TARNWICK_LOCALE_DIR '" + program.string() + "'";
    // If popen fails the pointer is null: the loop is skipped, pclose is not called, and the
    // result is an empty string.
    const std::unique_ptr<FILE, int (*)(FILE*)> output(popen(command.c_str(), "r"), pclose);
    std::string said;
    std::array<char, 256> buffer{};
    while (output && std::fgets(buffer.data(), buffer.size(), output.get())) said += buffer.data();
    if (said.ends_with('\n')) said.pop_back();
    return said;
}

// A program run from the build tree reads the catalogues built there; an installed one those beside its
// own folder under whatever prefix it lies (a package installs under /usr, an unpacked one anywhere),
// and without catalogues there those of the prefix the build was configured for.
TEST(Language, ProgramsFindTheCataloguesOfWhereTheyLie)
{
    // mkdtemp writes the chosen name over the X's in place, so it needs a modifiable string, and
    // `temp` may be set only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "language-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path temp = pattern;
    const auto placed = [&temp](const std::string& folder) {
        std::filesystem::create_directories(temp / folder);
        std::filesystem::copy_file(LANGUAGE_PROBE_PATH, temp / folder / "probe");
        return temp / folder / "probe";
    };
    const auto installed = placed("usr/bin");
    std::filesystem::create_directories(temp / "usr/share/locale/de/LC_MESSAGES");
    // One zero byte is no readable catalogue, but the probe only reports the folder, so the file's
    // presence under the right name is enough.
    std::ofstream(temp / "usr/share/locale/de/LC_MESSAGES/tarnwick-pair.mo").put('\0');
    const auto alone = placed("opt/bin");
    std::filesystem::create_directories(temp / "opt/share/locale/de/LC_MESSAGES");

    EXPECT_EQ(catalogueFolderOf(LANGUAGE_PROBE_PATH), BUILD_TREE "/share/locale");
    EXPECT_EQ(catalogueFolderOf(installed), (temp / "usr/share/locale").string());
    EXPECT_EQ(catalogueFolderOf(alone), CONFIGURED_LOCALE_DIR) << "a locale folder without catalogues of ours";
    // The checks above are EXPECTs, which let the test go on, so the folder is removed even when
    // one of them fails.
    std::filesystem::remove_all(temp);
}

} // namespace
