#pragma once

// The computer as a model test sees it: 127.0.0.1 as the address, every file in one temporary
// directory, a clipboard that records what is copied, and a stand-in for the server setup.
//
//     TestSupport::TempDir dir;
//     auto system = std::make_shared<TestSupport::TestSystem>(dir.path());
//     system->holdSetup = true;                 // keep the model in `working` until releaseSetup()
//     system->adjustSettings = [](PairingSession::Settings& s) { s.expirySeconds = 1; };
//
// Fields may be changed between model operations, on the test thread.

#include "model/PairSystem.hpp"
#include "support/Waiting.hpp"

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace TestSupport {

class TestSystem : public PairSystem {
public:
    // Files under `directory`: pair.json, devices/, ssh_config and home/ (a local entry's account).
    explicit TestSystem(const std::filesystem::path& directory);

    // The addresses the model finds, the one to use first; the phone of a test scans links on loopback.
    std::vector<Platform::NetworkAddress> networkAddresses = {Platform::givenAddress("127.0.0.1")};
    std::optional<Platform::Firewall> activeFirewall;
    std::optional<std::string> name = "Test computer";
    std::string login = "tester";
    // Whether an SSH server answers on this computer, whatever the port (read off the test thread).
    std::atomic<bool> sshServerRunning = true;
    std::vector<std::string> copied; // every text put on the pasteboard, in order
    std::filesystem::path config, devices, sshConfig, home;

    // In place of the server setup, unless `realSetup`: records the device in `devices` (so a
    // re-read lists it) and returns one server per chosen entry. With `holdSetup` it first waits
    // (up to 30 s) for releaseSetup().
    bool realSetup = false;
    bool holdSetup = false;
    void releaseSetup() { setupGate_.push(true); }
    // How many setups have begun.
    int setupsStarted() const { return setupsStarted_; }
    // Whether the model watches its files (the platform's real watch); off, a test's own writes reach the
    // model only through reload().
    bool followFiles = false;
    // Applied last to every session's settings (short budgets, another `work`).
    std::function<void(PairingSession::Settings&)> adjustSettings;

    std::vector<Platform::NetworkAddress> addresses() override { return networkAddresses; }
    std::optional<Platform::Firewall> firewall() override { return activeFirewall; }
    std::optional<std::string> computerName() override { return name; }
    std::string loginName() override { return login; }
    bool sshServerAnswers(std::int64_t) override { return sshServerRunning.load(); }
    void copyText(const std::string& text) override { copied.push_back(text); }
    std::filesystem::path configFile() override { return config; }
    std::filesystem::path devicesDirectory() override { return devices; }
    std::filesystem::path sshConfigFile() override { return sshConfig; }
    PairKit::LocalPaths localPaths() override { return {.home = home}; }
    void adjust(PairingSession::Settings& settings) override;
    std::unique_ptr<Platform::FileWatch> watchFiles(const Platform::FileWatch::Paths& paths,
                                                    std::function<void()> changed) override
    {
        return followFiles ? PairSystem::watchFiles(paths, std::move(changed)) : nullptr;
    }

private:
    std::shared_ptr<Mailbox<bool>> setupGateHolder_ = std::make_shared<Mailbox<bool>>();
    Mailbox<bool>& setupGate_ = *setupGateHolder_;
    std::shared_ptr<std::atomic<int>> setupsStartedHolder_ = std::make_shared<std::atomic<int>>(0);
    std::atomic<int>& setupsStarted_ = *setupsStartedHolder_;
};

} // namespace TestSupport
