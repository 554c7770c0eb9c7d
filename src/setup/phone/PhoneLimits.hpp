#pragma once

#include "protocol/Server.hpp"
#include "setup/list/PairConfig.hpp"
#include "setup/sshconfig/Account.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// What the phone takes, judged on this computer before a pairing installs anything, with the phone's
// own server check: an entry it would refuse is left out and named, rather than spoiling the whole reply.
namespace PairKit {

// The part of the record the phone gets for an entry that the entry decides: name, hosts, port and
// account (entryAccount, with `askSsh` for what only ssh knows). A local entry without hosts gets
// `localHosts`, this computer's addresses. Nothing for a remote entry without an address or an account
// that can be set up.
std::optional<Pairing::Server> deviceRecord(const PairEntry& entry, const std::vector<std::string>& localHosts,
                                            const std::string& loginName, const SshAccountLookup& askSsh = sshLoginAccount);

// "needs an address and a user", or which of the phone's rules the entry breaks ("the phone takes at most
// 8 addresses; this entry has 9."); nothing when the phone can take it.
std::optional<std::string> phoneRefusal(const PairEntry& entry, const std::string& loginName,
                                        const SshAccountLookup& askSsh = sshLoginAccount);
// The words for a rule broken, ending with a full stop.
std::string refusalWords(const Pairing::ServerFault& fault);
// How the log and the lists name an entry: its name, or "(no name)" when that is empty.
std::string shownName(const PairEntry& entry);

// How many of the entries would reach the phone (those it can take).
std::size_t phoneCount(const std::vector<PairEntry>& entries, const std::string& loginName,
                       const SshAccountLookup& askSsh = sshLoginAccount);
// Where the servers were chosen: ticked in the window, or named to the terminal front end.
enum class ChosenIn { window, terminal };

// Nothing while `count` servers fit in one reply; otherwise "The phone takes up to 64 servers; {count} are
// checked." for the window, "… are chosen." for the terminal.
std::optional<std::string> tooManyForPhone(std::size_t count, ChosenIn where);

// At most as many host keys as the phone takes: a list over the limit loses its repeats, then its tail.
std::vector<std::string> hostKeysForPhone(std::vector<std::string> fingerprints);

} // namespace PairKit
