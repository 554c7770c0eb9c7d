/*
 * Turns ssh configuration text into a list of named hosts. sshConfigHosts reads the file and hands
 * its text to parseSSHConfig, which splits each line with settingOf and adds user and host name to
 * the hosts of the latest Host line. isListed then compares such a host with the entries of a
 * pairing list.
 */
#include "setup/SSHConfig.hpp"

#include "platform/Files.hpp"
#include "platform/Text.hpp"
#include "platform/Unicode.hpp"
#include "setup/ConfigFile.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace PairKit {
namespace {

constexpr std::string_view blanks = " \t";

// Both views point into the parsed text, so they must be copied before that text goes away.
struct Setting {
    std::string_view keyword;
    std::string_view value;
};

// "Keyword value", "Keyword=value" and "Keyword = value" read alike.
Setting settingOf(std::string_view line)
{
    line = Platform::trimmed(line, blanks);
    const std::size_t start = line.find_first_not_of(" \t=");
    if (start == std::string_view::npos) return {};
    line = line.substr(start);
    const std::size_t separator = line.find_first_of(" \t=");
    if (separator == std::string_view::npos) return {line, {}};
    std::string_view value = Platform::trimmed(line.substr(separator + 1), blanks);
    // For "User = ana" the separator is the first space, which leaves "= ana"; dropping the "="
    // gives "ana". In "User=ana" the "=" is itself the separator.
    if (value.starts_with('=')) value = Platform::trimmed(value.substr(1), blanks);
    return {line.substr(0, separator), value};
}

bool sameKeyword(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        // The casts matter: tolower is undefined for negative char values other than EOF, which
        // bytes beyond ASCII may be.
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

bool isConcreteName(std::string_view name) { return name.find_first_of("*?!") == std::string_view::npos; }

} // namespace

std::vector<SSHHost> parseSSHConfig(std::string_view text)
{
    std::vector<SSHHost> hosts;
    // Indices and not pointers, because push_back may move the hosts. After "Host web *.lan db" it
    // holds web and db, and a following "User ana" fills both; a later "User bob" there changes
    // nothing.
    std::vector<std::size_t> current; // indices of the hosts named by the latest Host line
    const auto fillIn = [&](std::optional<std::string> SSHHost::*field, std::string_view value) {
        for (const std::size_t i : current)
            if (!(hosts[i].*field)) hosts[i].*field = std::string(value);
    };

    for (const std::string_view line : Platform::splitLines(text)) {
        const Setting setting = settingOf(line);
        if (setting.value.empty()) continue;
        if (sameKeyword(setting.keyword, "host")) {
            // Cleared even when the line names only patterns, so the settings under "Host *"
            // aren't credited to the host before it.
            current.clear();
            for (const std::string_view name : Platform::splitNonEmpty(setting.value, ' ')) {
                if (!isConcreteName(name)) continue;
                current.push_back(hosts.size());
                hosts.push_back(SSHHost{std::string(name), std::nullopt, std::nullopt});
            }
        } else if (sameKeyword(setting.keyword, "hostname")) {
            fillIn(&SSHHost::hostName, setting.value);
        } else if (sameKeyword(setting.keyword, "user")) {
            fillIn(&SSHHost::user, setting.value);
        }
    }
    return hosts;
}

std::filesystem::path sshConfigURL() { return home() / ".ssh" / "config"; }

std::vector<SSHHost> sshConfigHosts() { return sshConfigHosts(sshConfigURL()); }

std::vector<SSHHost> sshConfigHosts(const std::filesystem::path& file)
{
    std::string text;
    try {
        text = Platform::textOf(Platform::readFile(file));
    } catch (const std::system_error&) {
        return {};
    }
    if (!Platform::isValidUTF8(text)) return {};
    return parseSSHConfig(text);
}

bool isListed(const PairConfig& config, const SSHHost& host)
{
    return std::ranges::any_of(config.servers, [&](const PairEntry& entry) {
        // Emptiness is tested first because back() on an empty list is undefined.
        return entry.name == host.alias || (entry.ssh && !entry.ssh->empty() && entry.ssh->back() == host.alias);
    });
}

} // namespace PairKit
