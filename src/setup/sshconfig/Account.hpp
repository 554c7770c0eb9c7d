#pragma once

#include "setup/list/PairConfig.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// The account of a server entry: the one its key is installed for and removed from, the one the phone
// signs in as, and the one the lists show. One rule for all of them, so that they never disagree.
namespace PairKit {

// The account ssh logs in as with these arguments (destination last), as `ssh -G` gives it: -F, -l,
// user@host and the configuration's User count, and ssh's default is the login name. Nothing when ssh
// refuses the arguments, or when the destination is not one ssh takes as such (an option, a pattern). Runs ssh (no network, some 10 ms): keep it off the
// GUI thread.
std::optional<std::string> sshLoginAccount(const std::vector<std::string>& sshArguments);

// Answers the rule's last step for an entry's ssh arguments. By default ssh itself; the model answers
// from what it had ssh tell it off the main queue.
using SshAccountLookup = std::function<std::optional<std::string>(const std::vector<std::string>& sshArguments)>;

// The arguments ssh must be asked about for the entry's account: those of a remote entry that names no
// account itself (no `user`, a destination without "@", such as an alias). Nothing for other entries.
std::optional<std::vector<std::string>> accountAskedOfSsh(const PairEntry& entry);

// The entry's account. This computer's entry: its `user`, else `loginName`. A remote entry: its `user`;
// else the account of a user@host destination (the last ssh argument split at "@", the first non-empty
// piece); else the account ssh logs in as, from `askSsh`. Nothing when none is found. Whether a remote
// account may be used (isValidAccount) is for the caller to check.
std::optional<std::string> entryAccount(const PairEntry& entry, const std::string& loginName,
                                        const SshAccountLookup& askSsh = sshLoginAccount);

} // namespace PairKit
