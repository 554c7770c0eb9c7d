#pragma once

#include "setup/list/PairConfig.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace PairKit {

// A concrete host named on a Host line of the user's ssh configuration.
struct SSHHost {
    std::string alias;                                  // as written on the Host line
    std::optional<std::string> hostName = std::nullopt; // the first HostName that applies
    std::optional<std::string> user = std::nullopt;     // the first User that applies
    std::optional<std::int64_t> port = std::nullopt;    // the first Port that applies
    std::vector<std::string> sameLine = {};             // the other names of its Host line

    const std::string& id() const { return alias; }
    friend bool operator==(const SSHHost&, const SSHHost&) = default;
};

// home/.ssh/config, the user's ssh configuration.
std::filesystem::path sshConfigURL();

// Gives the texts of the files an Include argument names, in order.
using IncludeReader = std::function<std::vector<std::string>(const std::string& pattern)>;

// The hosts named on Host lines, in the order ssh reads them, as ssh splits lines: words at spaces
// and tabs, quotes and backslash escapes, a word starting with '#' ending the line. HostName, User
// and Port fill in the hosts of the Host line above until the next Host or Match line; the first value
// wins. Names that ssh cannot connect to (patterns, negations, ones it refuses as a destination) are
// passed over. Include lines are read through `include` (none: passed over) as ssh reads them: the
// included lines continue the current block, and the block in force before the Include is restored
// after it. Pure apart from `include`.
std::vector<SSHHost> parseSSHConfig(std::string_view text, const IncludeReader& include = {});

// Whether ssh takes the name as a destination of its own, rather than as a pattern, a negation, an
// option (a leading '-') or a name it refuses (white space, control or shell characters).
bool isImportableName(std::string_view name);

struct SSHConfigRead {
    std::vector<SSHHost> hosts;
    // What the hosts were read from and could change them: every file read, and the folder of the main
    // file and of each Include pattern (where new matching files would appear).
    std::vector<std::filesystem::path> sources;
};

// Reads `file` and the files its Include lines name: a relative path is taken from ~/.ssh, '~' is the
// home directory, and the glob patterns are expanded as ssh does. A file that is missing, unreadable or
// not UTF-8 contributes no hosts.
SSHConfigRead readSSHConfig(const std::filesystem::path& file);
std::vector<SSHHost> sshConfigHosts();
std::vector<SSHHost> sshConfigHosts(const std::filesystem::path& file);

// The host with the account, address and port that ssh itself gives it (`ssh -G`, which connects
// nowhere), reading `file` as its configuration: ssh's own rules for Match, '%' tokens and defaults
// apply. The account running this process, ssh's default, stays absent (as without a User line). The
// host as read from the file when ssh gives no answer or the alias is not importable.
SSHHost resolveSSHHost(const SSHHost& host, const std::filesystem::path& file);

// What `ssh -G` prints for a host: its user, hostname and port lines.
struct SSHSettings {
    std::optional<std::string> hostName;
    std::optional<std::string> user;
    std::optional<std::int64_t> port;
};
SSHSettings resolvedSettings(std::string_view output);

// The port a server entry made from the host keeps: nothing for 22, which an absent port means.
std::optional<std::int64_t> entryPort(const SSHHost& host);

// Whether the list already has the host: an entry named after a name of its Host line, or reached
// through one (that name as the last ssh argument).
bool isListed(const PairConfig& config, const SSHHost& host);

} // namespace PairKit
