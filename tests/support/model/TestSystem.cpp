/*
 * Lays out one test's pairing files under a directory and, unless the real setup is wanted, swaps
 * in a fake that stores the phone's key and reports each configured server as set up.
 */
#include "support/model/TestSystem.hpp"

#include "platform/files/Files.hpp"
#include "protocol/Codes.hpp"

#include <gtest/gtest.h>

namespace TestSupport {

TestSystem::TestSystem(const std::filesystem::path& directory)
    : config(directory / "pair.json"), devices(directory / "devices"), sshConfig(directory / "ssh_config"),
      home(directory / "home")
{
    std::filesystem::create_directories(home);
}

void TestSystem::adjust(PairingSession::Settings& settings)
{
    // The hold flag, devices path and servers are copied now; changing them later does not affect
    // this work.
    if (!realSetup) {
        // The setup runs on a background thread that may outlive this object: it holds only its own state.
        settings.work = [gate = setupGateHolder_, started = setupsStartedHolder_, hold = holdSetup,
                         devices = settings.devices, entries = settings.config.servers](const Pairing::Request& request) {
            ++*started;
            if (hold) {
                // Blocks until the test posts to the gate; after 30 seconds the expectation fails,
                // yet the setup still goes on.
                EXPECT_TRUE(gate->pop(30)) << "the setup was never released";
            }
            const std::string tag = Pairing::tag(request.publicKey).value_or("tarnwick-unknown0");
            Platform::createDirectories(devices);
            Platform::writeFileAtomically(devices / (tag + ".pub"), Platform::bytesOf(request.publicKey + "\n"));
            PairKit::SetUpResult setup;
            for (const PairEntry& entry : entries) {
                setup.servers.push_back({.name = entry.name, .hosts = {"127.0.0.1"}, .port = entry.port.value_or(22),
                                         .username = entry.user.value_or("tester")});
                setup.keyAdded.push_back(true);
            }
            return setup;
        };
    }
    // Runs last, so the test's hook can replace the work chosen above.
    if (adjustSettings) adjustSettings(settings);
}

} // namespace TestSupport
