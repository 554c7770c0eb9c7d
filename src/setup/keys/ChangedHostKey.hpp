#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace PairKit {

// ssh refused a server because its host key is not the one this computer's known-hosts file holds for it.
struct ChangedHostKey {
    std::string target;              // the name ssh looked the server up by ("host", "[host]:port"); empty when it named none
    std::filesystem::path knownHosts; // the file holding the key ssh expected; empty when it named none
    friend bool operator==(const ChangedHostKey&, const ChangedHostKey&) = default;
};

// What ssh's standard error says about a changed host key; nothing when it says nothing of one.
std::optional<ChangedHostKey> changedHostKey(std::string_view sshError);

// The command that removes the old key: "ssh-keygen -R '{target}'", naming the file when it is not the
// user's own known_hosts under `home`.
std::string removeOldKeyCommand(const ChangedHostKey& change, const std::filesystem::path& home);

} // namespace PairKit
