#pragma once

#include "setup/list/PairConfig.hpp"
#include "setup/sshconfig/SSHConfig.hpp"

#include <expected>
#include <optional>
#include <string>

namespace PairKit {

// A server to add from the user's ssh configuration, as the add-server sheet's fields and the options
// of `tarnwick-pair add` give it: the chosen host and what the user typed.
struct NewServer {
    SSHHost host = {};          // as ssh resolves it; an empty alias while none is chosen
    std::string name = {};      // shown on the device
    std::string user = {};      // the account the device signs in as
    std::string addresses = {}; // as typed: separated by commas or spaces

    // The fields as choosing `host` fills them: its alias as the name, its User (else `loginName`),
    // its HostName (else its alias).
    static NewServer filledFrom(const SSHHost& host, const std::string& loginName);
    // The entry it makes: the alias as its ssh destination, the split addresses, the host's port
    // unless 22. Checks nothing.
    PairEntry entry() const;
    friend bool operator==(const NewServer&, const NewServer&) = default;
};

// What keeps the fields themselves from making an entry, in the words the user reads, the phone's limits
// among them ("The phone takes at most 8 addresses; this entry has 9."); nothing when they make one.
// Nothing is trimmed: a name of spaces is a name.
std::optional<std::string> fieldsProblem(const NewServer& server);

// The rule every addition of a server passes, whichever front end asks: the entry to append to `list`,
// or why it can't join it. Applied to the list as the file holds it at the moment of the edit.
std::expected<PairEntry, std::string> entryToAdd(const PairConfig& list, const NewServer& server);

} // namespace PairKit
