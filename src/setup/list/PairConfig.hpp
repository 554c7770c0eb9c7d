#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// One configured server. Only `name` is required; every other field is absent unless set, and an
// absent field is left out of the file while a false one is written as false.
struct PairEntry {
    std::string name = {};                                        // shown to the user; unique within a list
    std::optional<bool> local = std::nullopt;                     // true: this computer itself
    std::optional<std::vector<std::string>> ssh = std::nullopt;   // ssh arguments to the server, destination last
    std::optional<bool> sudo = std::nullopt;                      // the key goes to another account through sudo
    std::optional<std::string> user = std::nullopt;               // the account the device signs in as
    std::optional<std::vector<std::string>> hosts = std::nullopt; // addresses the device tries, in order
    std::optional<std::int64_t> port = std::nullopt;              // the device's SSH port; 22 when absent

    const std::string& id() const { return name; }
    friend bool operator==(const PairEntry&, const PairEntry&) = default;
};

// The server list file's root record.
struct PairConfig {
    std::vector<PairEntry> servers;
    friend bool operator==(const PairConfig&, const PairConfig&) = default;
};

namespace PairKit {

// The server list file's content cannot be used; the description says what is wrong with it.
class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether an entry of the list already has this name (names identify entries).
bool hasServerNamed(const PairConfig& config, std::string_view name);

// Addresses typed as "a, b" or "a b": split at every comma and every space, empty pieces dropped; other
// white space is kept.
std::vector<std::string> splitAddresses(std::string_view typed);

// The file's text: pretty-printed JSON, keys in ascending order, "/" written as "\/".
// Throws ConfigError when a text is not valid UTF-8.
std::string encodeConfig(const PairConfig& config);

// Reads any JSON layout. "servers" and each entry's "name" are required; a value of the wrong type is
// refused; keys the records do not know are ignored. Throws ConfigError.
PairConfig decodeConfig(std::string_view text);

} // namespace PairKit
