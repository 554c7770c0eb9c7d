#include "setup/keys/ChangedHostKey.hpp"

#include "platform/text/Text.hpp"

namespace PairKit {
namespace {

constexpr std::string_view changedWarning = "REMOTE HOST IDENTIFICATION HAS CHANGED";

// The text between the first pair of quotes after `from`, double or single (OpenSSH 10 changed its advice
// from one to the other); nothing without one.
std::optional<std::string> quotedAfter(std::string_view line, std::size_t from)
{
    const auto open = line.find_first_of("\"'", from);
    if (open == std::string_view::npos) return std::nullopt;
    const auto close = line.find(line[open], open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(line.substr(open + 1, close - open - 1));
}

// The word between `before` and `after` on a line such as "Host key for [h]:2222 has changed and …".
std::optional<std::string> between(std::string_view line, std::string_view before, std::string_view after)
{
    if (!line.starts_with(before)) return std::nullopt;
    const auto end = line.find(after, before.size());
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(line.substr(before.size(), end - before.size()));
}

std::string singleQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

std::optional<ChangedHostKey> changedHostKey(std::string_view sshError)
{
    if (sshError.find(changedWarning) == std::string_view::npos) return std::nullopt;
    ChangedHostKey change;
    for (const auto rawLine : Platform::splitLines(sshError)) {
        const std::string_view line = Platform::trimmed(rawLine);
        // ssh's own advice: ssh-keygen -f "{file}" -R "{target}", or with single quotes
        if (line.starts_with("ssh-keygen -f ")) {
            const auto remove = line.find(" -R ");
            if (auto file = quotedAfter(line, 0)) change.knownHosts = *file;
            if (remove != std::string_view::npos) {
                if (auto target = quotedAfter(line, remove)) change.target = *target;
            }
        } else if (auto target = between(line, "Host key for ", " has changed")) {
            if (change.target.empty()) change.target = *target;
        }
    }
    return change;
}

std::string removeOldKeyCommand(const ChangedHostKey& change, const std::filesystem::path& home)
{
    const bool ownFile = change.knownHosts.empty() || change.knownHosts == home / ".ssh" / "known_hosts";
    return "ssh-keygen " + (ownFile ? std::string() : "-f " + singleQuoted(change.knownHosts.string()) + " ") + "-R " +
           singleQuoted(change.target);
}

} // namespace PairKit
