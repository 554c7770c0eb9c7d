#pragma once

#include "setup/PairConfig.hpp"
#include "setup/SSHConfig.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the add-server sheet's fields hold, and the rules that turn them into a server entry.
struct ServerForm {
    std::string alias;     // the chosen ssh host; empty while none is chosen
    std::string name;      // shown on the device
    std::string user;      // the account the device signs in as
    std::string addresses; // separated by commas or spaces
    std::optional<std::int64_t> port = std::nullopt; // the chosen host's, unless 22

    // Fills name, account, addresses and port from `host`. `loginName` stands in for a host without a
    // User.
    void prefill(const PairKit::SSHHost& host, const std::string& loginName);
    // A host is chosen, the name and addresses are not empty and the account is a valid one.
    bool canAdd() const;
    // The entry "Add" hands to the model: the alias as its ssh destination, the split addresses, the port.
    PairEntry entry() const;
};
