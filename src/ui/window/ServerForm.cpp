/*
 * Turns a chosen ssh host into editable fields and those into a server entry; `entry` checks
 * nothing itself, so `canAdd` has to hold first.
 */
#include "ui/window/ServerForm.hpp"

#include "setup/ConfigFile.hpp"

void ServerForm::prefill(const PairKit::SSHHost& host, const std::string& loginName)
{
    name = host.alias;
    user = host.user.value_or(loginName);
    // Without a HostName, ssh connects to the alias itself.
    addresses = host.hostName.value_or(host.alias);
    port = PairKit::entryPort(host);
}

bool ServerForm::canAdd() const
{
    return !alias.empty() && !name.empty() && PairKit::isValidAccount(user) && !addresses.empty();
}

PairEntry ServerForm::entry() const
{
    PairEntry entry;
    entry.name = name;
    entry.ssh = std::vector<std::string>{alias};
    entry.user = user;
    entry.hosts = PairKit::splitAddresses(addresses);
    entry.port = port;
    return entry;
}
