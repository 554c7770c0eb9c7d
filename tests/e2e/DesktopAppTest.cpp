// The desktop app as a user runs it: the real process under a private X server, with and without a
// system tray, driven from outside through the accessibility bus by desktop_app.py, with
// `tarnwick-pair scan` as the phone and the real sshd as the server (skipped without root or without
// the X server, window manager, D-Bus and AT-SPI tools). The same natively on Wayland.
#include "support/Sshd.hpp"
#include "support/TempDir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

using TestSupport::runProgram;
using TestSupport::Sshd;

namespace {

std::optional<std::string> missingTool(std::initializer_list<const char*> tools)
{
    for (const char* tool : tools)
        if (access(tool, X_OK) != 0) return std::string(tool) + " is missing; run scripts/setup";
    if (runProgram({"/usr/bin/python3", "-c", "import pyatspi"}) != 0) return "python3-pyatspi is missing; run scripts/setup";
    return std::nullopt;
}

// The real sshd as the one server of the app's list, the phone's key, and a home for the app.
struct PairingFixture {
    explicit PairingFixture(std::string phoneTag)
        : sshd(Sshd::start()), tag(std::move(phoneTag)), phoneKey(sshd->generatePhoneKey(tag))
    {
        setenv("HOME", (temp / "home").c_str(), 1);
        setenv("TARNWICK_PAIR_CONFIG", (temp / "pair.json").c_str(), 1);
        temp.write("pair.json", nlohmann::json{{"servers",
                                                {{{"name", "Fixture"},
                                                  {"ssh", sshd->sshArgs(Sshd::plainAlias)},
                                                  {"user", sshd->login().name},
                                                  {"hosts", {"127.0.0.1"}},
                                                  {"port", sshd->port()}}}}}
                                    .dump());
    }

    // Runs a driver in a private D-Bus session; it prints what it saw.
    void drive(std::vector<std::string> driver) const
    {
        driver.insert(driver.begin(), {"/usr/bin/dbus-run-session", "--", "/usr/bin/python3"});
        std::string transcript;
        const int status = runProgram(driver, &transcript);
        ASSERT_EQ(status, 0) << transcript;
        std::cout << transcript; // what the driver saw, for the test log
    }

    void expectPaired() const
    {
        EXPECT_TRUE(sshd->canLogIn(sshd->login(), phoneKey));
        EXPECT_THAT(Sshd::authorizedKeys(sshd->login()), testing::HasSubstr(tag));
        EXPECT_TRUE(std::filesystem::exists(temp / "devices" / (tag + ".pub")));
    }

    // Paired, then removed through the window's question: the key is off the server, the device forgotten.
    void expectRemoved() const
    {
        EXPECT_FALSE(sshd->canLogIn(sshd->login(), phoneKey));
        EXPECT_THAT(Sshd::authorizedKeys(sshd->login()), testing::Not(testing::HasSubstr(tag)));
        EXPECT_FALSE(std::filesystem::exists(temp / "devices" / (tag + ".pub")));
    }

    const std::unique_ptr<Sshd> sshd;
    TestSupport::TempDir temp;
    const std::string tag;
    const std::filesystem::path phoneKey;
};

} // namespace

TEST(DesktopApp, PairsThroughItsAccessibleWindowAgainstARealServer)
{
    if (const auto reason = Sshd::unavailableReason()) GTEST_SKIP() << *reason;
    if (const auto reason =
            missingTool({"/usr/bin/Xvfb", "/usr/bin/dbus-run-session", "/usr/bin/python3", "/usr/bin/openbox", "/usr/bin/xprop"}))
        GTEST_SKIP() << *reason;
    const PairingFixture fixture("tarnwick-app00001");
    fixture.drive({DESKTOP_APP_DRIVER, TARNWICK_PAIR_APP_PATH, TARNWICK_PAIR_PATH, fixture.phoneKey.string() + ".pub",
                   TRAY_HOST_PATH, COVER_WINDOW_PATH});
    fixture.expectRemoved();
}

// Natively on Wayland: pairing on weston, a second start's launch token giving the window the focus
// under sway, and the window's names that let a task bar find its launcher entry.
TEST(DesktopApp, PairsOnWaylandAndALaunchTokenGivesTheRunningWindowTheFocus)
{
    if (const auto reason = Sshd::unavailableReason()) GTEST_SKIP() << *reason;
    if (const auto reason = missingTool({"/usr/bin/weston", "/usr/bin/weston-flower", "/usr/bin/sway", "/usr/bin/swaymsg",
                                         "/usr/bin/setpriv", "/usr/bin/Xvfb", "/usr/bin/xprop", "/usr/bin/xwininfo",
                                         "/usr/bin/dbus-run-session", "/usr/bin/python3"}))
        GTEST_SKIP() << *reason;
    const PairingFixture fixture("tarnwick-wl000001");
    fixture.drive({DESKTOP_APP_WAYLAND_DRIVER, TARNWICK_PAIR_APP_PATH, TARNWICK_PAIR_PATH, fixture.phoneKey.string() + ".pub",
                   ACTIVATION_TOKEN_PATH, STARTUP_WATCH_PATH, DESKTOP_ENTRY_PATH});
    fixture.expectPaired();
}

// Servers that ask: two accounts that accept only their password and a server missing from known_hosts,
// beside one that needs nothing. desktop_askpass.py answers the app's question dialogs through the
// accessibility bus; afterwards the password is in no file the run left and nowhere in what it printed.
struct AskingServers {
    // A driver's exit status when a tool or a shell it needs cannot run here.
    static constexpr int skipped = 77;

    AskingServers() : sshd(Sshd::start(Sshd::Options{.extraLogins = 1, .passwordLogins = 2}))
    {
        const auto& stranger = sshd->extraLogins()[0];
        const auto& passwordOnly = sshd->passwordLogins();
        const auto entry = [&](const std::string& name, const std::vector<std::string>& ssh, const Sshd::Account& account) {
            return nlohmann::json{{"name", name}, {"ssh", ssh}, {"user", account.name}, {"hosts", {"127.0.0.1"}},
                                  {"port", sshd->port()}};
        };
        temp.write("pair.json", nlohmann::json{{"servers",
                                                {entry("Fixture", sshd->sshArgs(Sshd::plainAlias), sshd->login()),
                                                 entry("PwBox", sshd->sshArgs(Sshd::plainAlias, passwordOnly[0]), passwordOnly[0]),
                                                 entry("PwTwo", sshd->sshArgs(Sshd::plainAlias, passwordOnly[1]), passwordOnly[1]),
                                                 entry("NewBox", sshd->sshArgs(Sshd::unknownAlias, stranger), stranger)}}}
                                    .dump());
        const auto server = [](const Sshd::Account& account, const std::filesystem::path& knownHosts) {
            return nlohmann::json{{"account", account.name}, {"known_hosts", knownHosts.string()}};
        };
        const std::filesystem::path trusted = sshd->directory() / "known_hosts";
        parameters = temp.write(
            "parameters.json",
            nlohmann::json{{"port", sshd->port()},
                           {"password", Sshd::password},
                           {"trusted_hosts", trusted.string()},
                           {"keys", {sshd->generatePhoneKey("tarnwick-ask00001"), sshd->generatePhoneKey("tarnwick-ask00002")}},
                           {"servers",
                            {{"Fixture", server(sshd->login(), trusted)},
                             {"PwBox", server(passwordOnly[0], trusted)},
                             {"PwTwo", server(passwordOnly[1], trusted)},
                             {"NewBox", server(stranger, sshd->unknownKnownHosts())}}}}
                .dump());
        std::filesystem::create_directories(temp / "runtime");
        std::filesystem::permissions(temp / "runtime", std::filesystem::perms::owner_all);
        setenv("HOME", (temp / "home").c_str(), 1);
        setenv("TARNWICK_PAIR_CONFIG", (temp / "pair.json").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (temp / "runtime").c_str(), 1);
    }

    // Runs the driver on "x11" or "wayland"; then looks for the password in everything the run left.
    void drive(const std::string& platform) const
    {
        driveWith({DESKTOP_ASKPASS_DRIVER, TARNWICK_PAIR_APP_PATH, TARNWICK_PAIR_PATH, parameters.string(), platform});
    }

    // The same against a desktop's real shell ("gnome" or "kwin"), the app on "wayland" or "x11". A
    // shell that cannot run here skips the test, saying why.
    void driveOnShell(const std::string& shell, const std::string& platform) const
    {
        driveWith({DESKTOP_ON_SHELLS_DRIVER, shell, platform, TARNWICK_PAIR_APP_PATH, TARNWICK_PAIR_PATH, parameters.string(),
                   DESKTOP_ENTRY_PATH, SHELL_SCREENSHOTS_DIR});
    }

    void driveWith(std::vector<std::string> driver) const
    {
        driver.insert(driver.begin(), {"/usr/bin/dbus-run-session", "--", "/usr/bin/python3"});
        std::string transcript;
        const int status = runProgram(driver, &transcript);
        if (status == skipped) GTEST_SKIP() << transcript;
        ASSERT_EQ(status, 0) << transcript;
        std::cout << transcript;
        EXPECT_THAT(transcript, testing::Not(testing::HasSubstr(Sshd::password)));
        for (const auto& file : std::filesystem::recursive_directory_iterator(temp.path())) {
            if (!file.is_regular_file() || file.path() == parameters) continue;
            std::ifstream in(file.path(), std::ios::binary);
            const std::string content{std::istreambuf_iterator<char>(in), {}};
            EXPECT_THAT(content, testing::Not(testing::HasSubstr(Sshd::password))) << file.path();
        }
    }

    const std::unique_ptr<Sshd> sshd;
    const TestSupport::TempDir temp;
    std::filesystem::path parameters;
};

TEST(DesktopApp, AsksForPasswordsAndNewServersInItsOwnDialogs)
{
    if (const auto reason = Sshd::unavailableReason()) GTEST_SKIP() << *reason;
    if (const auto reason = missingTool({"/usr/bin/Xvfb", "/usr/bin/dbus-run-session", "/usr/bin/python3", "/usr/bin/openbox",
                                         "/usr/bin/xprop"}))
        GTEST_SKIP() << *reason;
    AskingServers().drive("x11");
}

// The same natively on Wayland, under sway, which gives each new dialog the focus as desktops do.
TEST(DesktopApp, AsksInItsOwnDialogsNativelyOnWayland)
{
    if (const auto reason = Sshd::unavailableReason()) GTEST_SKIP() << *reason;
    if (const auto reason = missingTool({"/usr/bin/sway", "/usr/bin/swaymsg", "/usr/bin/setpriv", "/usr/bin/dbus-run-session",
                                         "/usr/bin/python3"}))
        GTEST_SKIP() << *reason;
    AskingServers().drive("wayland");
}

// The desktops' own shells, headless: GNOME Shell with its AppIndicator extension, and KWin, each with the
// app native on Wayland and as an X11 client of the shell's Xwayland (desktop_on_shells.py says what each
// run shows).
class DesktopShells : public testing::TestWithParam<std::tuple<const char*, const char*>> {};

TEST_P(DesktopShells, ShowTheWindowTrayAndQuestionsAsTheirUsersSeeThem)
{
    if (const auto reason = Sshd::unavailableReason()) GTEST_SKIP() << *reason;
    if (const auto reason = missingTool({"/usr/bin/dbus-run-session", "/usr/bin/python3", "/usr/bin/dbus-daemon"}))
        GTEST_SKIP() << *reason;
    const auto [shell, platform] = GetParam();
    AskingServers().driveOnShell(shell, platform);
}

INSTANTIATE_TEST_SUITE_P(RealShells, DesktopShells,
                         testing::Combine(testing::Values("gnome", "kwin"), testing::Values("wayland", "x11")),
                         [](const auto& info) { return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param); });
