#pragma once

#include "support/Sshd.hpp"
#include "support/SshdEntry.hpp"
#include "support/TempDir.hpp"

#include "protocol/Server.hpp"
#include "setup/keys/Revoke.hpp"
#include "setup/keys/SetUp.hpp"
#include "setup/list/PairConfig.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// What one setup run logged and gave the phone.
struct SetUpRun {
    std::vector<std::string> log;
    std::vector<Pairing::Server> servers;
    std::vector<bool> keyAdded; // one per entry
    friend bool operator==(const SetUpRun&, const SetUpRun&) = default;
};

// A real sshd plus a phone key pair; tests skip with the reason when the machine cannot run it.
class RemoteTest : public testing::Test {
protected:
    static constexpr const char* tag = "tarnwick-abcd1234";

    void SetUp() override
    {
        if (const auto reason = TestSupport::Sshd::unavailableReason()) GTEST_SKIP() << *reason;
        sshd = TestSupport::Sshd::start(sshdOptions);
        phoneKey = sshd->generatePhoneKey(tag);
        phoneLine = TestSupport::Sshd::publicKeyLine(phoneKey.string() + ".pub");
    }

    PairEntry plainEntry(const char* alias = TestSupport::Sshd::plainAlias) const
    {
        return TestSupport::plainEntry(*sshd, alias);
    }

    // A plain entry that logs in as another of the fixture's accounts.
    PairEntry plainEntry(const TestSupport::Sshd::Account& account, const std::string& name) const
    {
        return remoteEntry(name, sshd->sshArgs(TestSupport::Sshd::plainAlias, account), account);
    }

    PairEntry remoteEntry(const std::string& name, std::vector<std::string> ssh, const TestSupport::Sshd::Account& account) const
    {
        return TestSupport::remoteEntry(*sshd, name, std::move(ssh), account);
    }

    // Sets up the phone's key on the entries, with the devices folder and this computer's home in `temp`.
    SetUpRun setUpWith(const std::vector<PairEntry>& entries, const PairKit::Prompting& prompting,
                       std::size_t jobs = PairKit::maxServersAtOnce, const std::string& deviceName = "Phone")
    {
        SetUpRun run;
        const PairKit::Log log = [&](const std::string& line) {
            // The device is on record before any server is touched.
            if (run.log.size() == 1) deviceRecordedFirst = deviceKept();
            run.log.push_back(line);
            if (afterLine) afterLine(line);
        };
        auto setup = PairKit::setUp(Pairing::Request(deviceName, phoneLine), PairConfig{entries}, "192.0.2.1",
                                    prompting, temp / "devices", log, PairKit::LocalPaths{.home = temp / "home"}, jobs);
        run.servers = std::move(setup.servers);
        run.keyAdded = std::move(setup.keyAdded);
        return run;
    }

    // Revokes `which` on the entries; its result goes to `result` when given.
    std::vector<std::string> revokeWith(const std::vector<PairEntry>& entries, const std::string& which = tag,
                                        bool* result = nullptr,
                                        const PairKit::Prompting& prompting = PairKit::Prompting::never())
    {
        std::vector<std::string> log;
        const bool done = PairKit::revoke(which, PairConfig{entries}, prompting,
                                          [&](const std::string& line) { log.push_back(line); }, temp / "devices",
                                          PairKit::LocalPaths{.home = temp / "home"});
        if (result) *result = done;
        return log;
    }

    void recordDevice() { temp.write("devices/" + std::string(tag) + ".pub", phoneLine + "\n"); }
    bool deviceKept() const { return std::filesystem::exists(temp / "devices" / (std::string(tag) + ".pub")); }

    TestSupport::Sshd::Options sshdOptions; // accounts besides the fixture's own, set before SetUp
    std::unique_ptr<TestSupport::Sshd> sshd;
    std::filesystem::path phoneKey;
    std::string phoneLine;
    TestSupport::TempDir temp;
    bool deviceRecordedFirst = false;
    std::function<void(const std::string&)> afterLine; // runs after each setup log line
};
