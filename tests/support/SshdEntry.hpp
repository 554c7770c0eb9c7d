#pragma once

// Server-list entries that reach the sshd fixture. Header only: the support library itself does not
// link the setup code, the tests that include this do.

#include "setup/list/PairConfig.hpp"
#include "support/Sshd.hpp"

#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

// `name`, reached with the arguments `ssh` and logging in as `account`.
inline PairEntry remoteEntry(const Sshd& sshd, const std::string& name, std::vector<std::string> ssh,
                             const Sshd::Account& account)
{
    return PairEntry{.name = name, .ssh = std::move(ssh), .user = account.name,
                     .hosts = std::vector<std::string>{"127.0.0.1"}, .port = sshd.port()};
}

// "Build box", logging in through `alias` as the fixture's own account.
inline PairEntry plainEntry(const Sshd& sshd, const char* alias = Sshd::plainAlias)
{
    return remoteEntry(sshd, "Build box", sshd.sshArgs(alias), sshd.login());
}

} // namespace TestSupport
