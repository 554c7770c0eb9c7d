/*
 * Fills the form from a chosen SSH config host and turns its fields into a server entry; entry()
 * checks nothing itself, so canAdd() has to be asked first.
 */
#include "ui/ServerForm.hpp"

#include "setup/ConfigFile.hpp"

#include <algorithm>

void ServerForm::prefill(const std::vector<PairKit::SSHHost>& hosts, const std::string& chosenAlias,
                         const std::string& loginName)
{
    const auto host = std::find_if(hosts.begin(), hosts.end(),
                                   [&](const PairKit::SSHHost& h) { return h.alias == chosenAlias; });
    // An alias that isn't among the hosts leaves the fields as they were.
    if (host == hosts.end()) return;
    name = host->alias;
    user = host->user.value_or(loginName);
    // Without a host name in the config, the alias itself serves as the address.
    addresses = host->hostName.value_or(host->alias);
    port = PairKit::entryPort(*host);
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
