/*
 * HostSystem's getters forward to free functions in PairKit and Platform and keep nothing between
 * calls. The file watch and the SSH probe are defined on PairSystem itself, so a subclass gets
 * them unless it overrides them.
 */
#include "model/PairSystem.hpp"

#include "platform/user/UserInfo.hpp"
#include "setup/list/ConfigFile.hpp"
#include "setup/local/LocalSshServer.hpp"
#include "setup/local/NetworkFacts.hpp"
#include "setup/sshconfig/SSHConfig.hpp"

#include <system_error>

// Null means that no watch could be set up, and the caller has to go on without live updates. Only
// std::system_error is turned into null; another exception passes through.
std::unique_ptr<Platform::FileWatch> PairSystem::watchFiles(const Platform::FileWatch::Paths& paths,
                                                            std::function<void()> changed)
{
    try {
        return std::make_unique<Platform::FileWatch>(paths, std::move(changed));
    } catch (const std::system_error&) {
        return nullptr; // no inotify instance left: the list is still read at start and on reload
    }
}

std::vector<Platform::NetworkAddress> HostSystem::addresses() { return PairKit::reachableAddresses(); }

std::optional<Platform::Firewall> HostSystem::firewall() { return PairKit::activeFirewall(); }

std::optional<std::string> HostSystem::computerName() { return Platform::computerName(); }

std::string HostSystem::loginName() { return Platform::loginName(); }

void HostSystem::copyText(const std::string&) {}

std::filesystem::path HostSystem::configFile() { return PairKit::configURL(); }

std::filesystem::path HostSystem::devicesDirectory() { return PairKit::devicesURL(); }

std::filesystem::path HostSystem::sshConfigFile() { return PairKit::sshConfigURL(); }

PairKit::LocalPaths HostSystem::localPaths() { return PairKit::defaultLocalPaths(); }

bool PairSystem::sshServerAnswers(std::int64_t port) { return PairKit::localSshServerAnswers(port); }
