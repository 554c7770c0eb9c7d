// The desktop app as a user runs it: the real process under a private X server, with and without a
// system tray, driven from outside through the accessibility bus by desktop_app.py, with
// `tarnwick-pair scan` as the phone and the real sshd as the server (skipped without root or without
// the X server, window manager, D-Bus and AT-SPI tools).
#include "support/Sshd.hpp"
#include "support/TempDir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include <unistd.h>

using TestSupport::runProgram;
using TestSupport::Sshd;

namespace {

std::optional<std::string> missingTool()
{
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/dbus-run-session", "/usr/bin/python3", "/usr/bin/openbox", "/usr/bin/xprop"})
        if (access(tool, X_OK) != 0) return std::string(tool) + " is missing; run scripts/setup";
    if (runProgram({"/usr/bin/python3", "-c", "import pyatspi"}) != 0) return "python3-pyatspi is missing; run scripts/setup";
    return std::nullopt;
}

} // namespace

TEST(DesktopApp, PairsThroughItsAccessibleWindowAgainstARealServer)
{
    if (const auto reason = Sshd::unavailableReason()) GTEST_SKIP() << *reason;
    if (const auto reason = missingTool()) GTEST_SKIP() << *reason;
    const auto sshd = Sshd::start();
    TestSupport::TempDir temp;
    setenv("HOME", (temp / "home").c_str(), 1);
    setenv("TARNWICK_PAIR_CONFIG", (temp / "pair.json").c_str(), 1);
    const std::string tag = "tarnwick-app00001";
    const auto phoneKey = sshd->generatePhoneKey(tag);
    temp.write("pair.json", nlohmann::json{{"servers",
                                            {{{"name", "Fixture"},
                                              {"ssh", sshd->sshArgs(Sshd::plainAlias)},
                                              {"user", sshd->login().name},
                                              {"hosts", {"127.0.0.1"}},
                                              {"port", sshd->port()}}}}}
                                .dump());

    std::string transcript;
    const int status = runProgram({"/usr/bin/dbus-run-session", "--", "/usr/bin/python3",
                                   DESKTOP_APP_DRIVER, TARNWICK_PAIR_APP_PATH, TARNWICK_PAIR_PATH,
                                   phoneKey.string() + ".pub", TRAY_HOST_PATH, COVER_WINDOW_PATH},
                                  &transcript);
    ASSERT_EQ(status, 0) << transcript;
    std::cout << transcript; // what the driver saw, for the test log

    // Paired (the phone's scan succeeded), then removed through the window's question.
    EXPECT_THAT(transcript, testing::HasSubstr("removal question: Remove took " + tag));
    EXPECT_THAT(Sshd::authorizedKeys(sshd->login()), testing::Not(testing::HasSubstr(tag)));
    EXPECT_FALSE(sshd->canLogIn(sshd->login(), phoneKey));
    EXPECT_FALSE(std::filesystem::exists(temp / "devices" / (tag + ".pub")));
}
