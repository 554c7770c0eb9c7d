// "Start at Login"'s autostart entry, read back the way desktops read it: desktop-file-validate, and
// GLib's key-file and command-line parsers (through python3-gi) as the oracle for what Exec runs.
#include "support/EnvironmentVariable.hpp"
#include "support/InLanguage.hpp"
#include "support/Sshd.hpp"
#include "support/TempDir.hpp"
#include "ui/desktop/Autostart.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using TestSupport::EnvironmentVariable;
using TestSupport::runProgram;

// Exec split into arguments (field codes expanded as a launcher does), then TryExec, Name and
// StartupNotify, one per line.
constexpr const char* readEntry = R"(
import sys
from gi.repository import GLib
entry = GLib.KeyFile()
entry.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)
value = lambda key: entry.get_string("Desktop Entry", key)
command = GLib.shell_parse_argv(value("Exec").replace("%%", "%"))[1]
print("\n".join([repr(argument) for argument in command] + [repr(value(key)) for key in ("TryExec", "Name", "StartupNotify")]))
)";

// Puts the expected text through the same Python repr() that readEntry applies to what it reads,
// so quotes, backslashes and tabs are escaped alike on both sides and the comparison needs no
// escaping rules of its own.
std::string pythonRepr(const std::string& text)
{
    std::string output;
    EXPECT_EQ(runProgram({"/usr/bin/python3", "-c", "import sys; print(repr(sys.argv[1]))", text}, &output), 0);
    // Drops the newline that print adds. For output with nothing but newlines, npos + 1 wraps to 0
    // and the result is empty.
    return output.substr(0, output.find_last_not_of('\n') + 1);
}

TEST(Autostart, TheEntryIsValidAndStartsTheRunningProgramInTheBackgroundWhateverItsPath)
{
    // The import is tried on its own because python3 can be installed without the gi bindings; a
    // non-zero status from either tool skips the test instead of failing it.
    if (runProgram({"/usr/bin/python3", "-c", "from gi.repository import GLib"}) != 0 || runProgram({"/usr/bin/desktop-file-validate", "--help"}) != 0)
        GTEST_SKIP() << "python3-gi or desktop-file-utils is missing; run scripts/setup";
    // Paths that need quoting or escaping in Exec: a space, then quotes, $, backticks, a backslash
    // and %, then shell operators. The third is a raw string, so a\b holds a real backslash; in
    // the fourth, tab\there is "tab", a tab character and "here".
    const std::vector<std::string> programs{
        "/usr/bin/tarnwick-pair-app",
        "/home/ann/My Apps/tarnwick-pair-app",
        R"(/opt/it's "here"/$HOME/`x`/a\b/100%/tarnwick-pair-app)",
        "/tmp/a;b&c|d<e>f~g*h?i#j(k)/tab\there/tarnwick-pair-app",
    };
    TestSupport::TempDir temp;
    for (const auto& program : programs) {
        SCOPED_TRACE(program);
        // The same file serves each program, so every turnOn after the first has to replace the
        // entry before it.
        const auto file = temp / "autostart" / "tarnwick-pair.desktop";
        Autostart::turnOn(file, program);
        std::string validation;
        EXPECT_EQ(runProgram({"/usr/bin/desktop-file-validate", file.string()}, &validation), 0) << validation;
        std::string read;
        ASSERT_EQ(runProgram({"/usr/bin/python3", "-c", readEntry, file.string()}, &read), 0) << read;
        // Exec has to split into exactly two arguments: a path broken at its space would print an
        // extra line and fail. The third path's % must be doubled in Exec, where the reader folds
        // %% back to %, but stand single in TryExec, which is compared as it is.
        EXPECT_EQ(read, pythonRepr(program) + "\n'--background'\n" + pythonRepr(program) + "\n'Tarnwick Pair'\n'false'\n");
        EXPECT_TRUE(Autostart::isOn(file));
    }
}

TEST(Autostart, TheTickFollowsTheFile)
{
    TestSupport::TempDir temp;
    const auto file = temp / "autostart" / "tarnwick-pair.desktop";
    EXPECT_FALSE(Autostart::isOn(file)) << "no file";
    Autostart::turnOn(file, "/usr/bin/tarnwick-pair-app");
    const std::string written = temp.read("autostart/tarnwick-pair.desktop");
    // Each case appends to the entry as first written, so cases don't add up. An appended key
    // falls in the group that is open at the end of the file; in the last case that is another
    // group, whose Hidden=true must not count.
    const struct {
        std::string added;
        bool on;
    } cases[]{
        {"", true},
        {"Hidden=true\n", false},
        {"X-GNOME-Autostart-enabled = false\n", false},
        {"Hidden=false\n", true},
        {"[Desktop Action other]\nHidden=true\n", true},
    };
    for (const auto& [added, on] : cases) {
        temp.write("autostart/tarnwick-pair.desktop", written + added);
        EXPECT_EQ(Autostart::isOn(file), on) << added;
    }
    Autostart::turnOff(file);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_NO_THROW(Autostart::turnOff(file)) << "a missing entry is already off";
}

// The entry is made from the launcher entry built into the app, which carries its translations.
TEST(Autostart, TheEntrySaysTheLauncherEntrysCommentInEachLanguage)
{
    std::ifstream templateFile(LAUNCHER_ENTRY_TEMPLATE);
    std::stringstream launcherEntry;
    launcherEntry << templateFile.rdbuf();
    // The leading newline lets the search for "\nComment=" match at the start of a line only, even
    // the first, and pass over keys such as Comment[de].
    const std::string text = "\n" + launcherEntry.str();
    const std::size_t start = text.find("\nComment=") + std::string("\nComment=").size();
    const std::string english = text.substr(start, text.find('\n', start) - start);
    ASSERT_FALSE(english.empty());

    TestSupport::TempDir temp;
    // Written once, before the loop switches language, so this one entry has to hold all the
    // translations together.
    Autostart::turnOn(temp / "autostart" / "tarnwick-pair.desktop", "/usr/bin/tarnwick-pair-app");
    const std::string written = "\n" + temp.read("autostart/tarnwick-pair.desktop");
    for (const std::string language : {"de", "fr"}) {
        std::string translated;
        {
            const TestSupport::InLanguage in(language.c_str(), BUILT_CATALOGUE_DIR);
            translated = i18n(english.c_str());
        }
        // i18n returns the English text when it finds no translation; stopping here tells a
        // catalogue problem from a fault in the entry.
        ASSERT_NE(translated, english) << "the " << language << " catalogue does not translate '" << english << "'";
        EXPECT_NE(written.find("\nComment[" + language + "]=" + translated + "\n"), std::string::npos) << written;
    }
}

TEST(Autostart, TheEntryLiesInTheConfigFolderOfXdgConfigHomeOrHome)
{
    // A fixed HOME keeps the expected paths independent of the account that runs the test.
    const EnvironmentVariable home("HOME", "/home/ann");
    const struct {
        std::optional<std::string> configHome;
        std::string file;
    } cases[]{
        {std::nullopt, "/home/ann/.config/autostart/tarnwick-pair.desktop"},
        {"/var/ann/config", "/var/ann/config/autostart/tarnwick-pair.desktop"},
        {"relative/config", "/home/ann/.config/autostart/tarnwick-pair.desktop"},
    };
    for (const auto& [configHome, file] : cases) {
        const EnvironmentVariable xdg("XDG_CONFIG_HOME", configHome);
        EXPECT_EQ(Autostart::entryFile(), file) << configHome.value_or("(not set)");
    }
}

} // namespace
