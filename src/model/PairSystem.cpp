#include "model/PairSystem.hpp"

#include "platform/UserInfo.hpp"
#include "setup/ConfigFile.hpp"
#include "setup/NetworkFacts.hpp"
#include "setup/SSHConfig.hpp"

std::optional<std::string> HostSystem::lanAddress() { return PairKit::defaultInterfaceAddress(); }

std::optional<Platform::Firewall> HostSystem::firewall() { return PairKit::activeFirewall(); }

std::optional<std::string> HostSystem::computerName() { return Platform::computerName(); }

std::string HostSystem::loginName() { return Platform::loginName(); }

void HostSystem::copyText(const std::string&) {}

std::filesystem::path HostSystem::configFile() { return PairKit::configURL(); }

std::filesystem::path HostSystem::devicesDirectory() { return PairKit::devicesURL(); }

std::filesystem::path HostSystem::sshConfigFile() { return PairKit::sshConfigURL(); }

PairKit::LocalPaths HostSystem::localPaths() { return PairKit::defaultLocalPaths(); }
