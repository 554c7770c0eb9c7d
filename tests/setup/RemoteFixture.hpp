#pragma once

#include "support/Sshd.hpp"
#include "support/TempDir.hpp"

#include "setup/PairConfig.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

// A real sshd plus a phone key pair; tests skip with the reason when the machine cannot run it.
class RemoteTest : public testing::Test {
protected:
    static constexpr const char* tag = "tarnwick-abcd1234";

    void SetUp() override
    {
        if (const auto reason = TestSupport::Sshd::unavailableReason()) GTEST_SKIP() << *reason;
        sshd = TestSupport::Sshd::start(extraLogins);
        phoneKey = sshd->generatePhoneKey(tag);
        phoneLine = firstLine(phoneKey.string() + ".pub");
    }

    static std::string firstLine(const std::filesystem::path& path)
    {
        std::ifstream in(path);
        std::string line;
        std::getline(in, line);
        return line;
    }

    static void writeAuthorizedKeys(const TestSupport::Sshd::Account& account, const std::string& text)
    {
        std::ofstream(account.home / ".ssh/authorized_keys", std::ios::trunc | std::ios::binary) << text;
    }

    PairEntry plainEntry(const char* alias = TestSupport::Sshd::plainAlias) const
    {
        return PairEntry{.name = "Build box", .ssh = sshd->sshArgs(alias), .user = sshd->login().name,
                         .hosts = std::vector<std::string>{"127.0.0.1"}, .port = sshd->port()};
    }

    std::size_t extraLogins = 0; // accounts besides the fixture's own, set before SetUp
    std::unique_ptr<TestSupport::Sshd> sshd;
    std::filesystem::path phoneKey;
    std::string phoneLine;
};
