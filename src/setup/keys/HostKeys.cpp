#include "setup/keys/HostKeys.hpp"

#include "platform/files/Files.hpp"
#include "platform/text/Text.hpp"
#include "platform/text/Unicode.hpp"
#include "protocol/PublicKey.hpp"
#include "setup/run/Runner.hpp"
#include "setup/run/SshPrograms.hpp"

#include <algorithm>

namespace PairKit {
namespace {

constexpr std::string_view fingerprintPrefix = "SHA256:";

void appendFingerprint(std::vector<std::string>& out, std::string_view keyText)
{
    if (const auto print = Pairing::fingerprint(Platform::trimWhitespace(keyText))) out.push_back(*print);
}

} // namespace

std::vector<std::string> localHostKeys(const std::filesystem::path& directory)
{
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename();
        if (name.starts_with("ssh_host_") && name.ends_with("_key.pub")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());

    std::vector<std::string> fingerprints;
    for (const auto& name : names) {
        try {
            const std::string text = Platform::textOf(Platform::readFile(directory / name));
            if (Platform::isValidUTF8(text)) appendFingerprint(fingerprints, text);
        } catch (const std::exception&) {
            // An unreadable file is skipped.
        }
    }
    return fingerprints;
}

std::vector<std::string> hostKeysInOutput(std::string_view output)
{
    const auto marker = output.find(hostKeysMarker);
    if (marker == std::string_view::npos) return {};
    std::vector<std::string> fingerprints;
    for (const auto line : Platform::splitLines(output.substr(marker + hostKeysMarker.size()))) {
        const std::string key = Platform::trimWhitespace(line);
        if (key.starts_with("ssh-") || key.starts_with("ecdsa-")) appendFingerprint(fingerprints, key);
    }
    return fingerprints;
}

std::vector<std::string> knownHostKeys(const std::string& host, std::int64_t port)
{
    return knownHostKeys(host, port, sshKeygenPath);
}

std::vector<std::string> knownHostKeys(const std::string& host, std::int64_t port, const std::string& sshKeygen)
{
    return knownHostKeysIn(knownHostsName(host, port), {}, sshKeygen);
}

std::vector<std::string> knownHostKeysIn(const std::string& target, const std::filesystem::path& file,
                                         const std::string& sshKeygen)
{
    std::vector<std::string> arguments{"-F", target, "-l"};
    if (!file.empty()) arguments.insert(arguments.end(), {"-f", file.string()});
    const RunResult result = run(sshKeygen, arguments);
    std::vector<std::string> fingerprints;
    for (const auto line : Platform::splitNonEmpty(result.output, '\n')) {
        for (const auto word : Platform::splitNonEmpty(line, ' ')) {
            if (word.starts_with(fingerprintPrefix)) {
                fingerprints.emplace_back(word);
                break;
            }
        }
    }
    return fingerprints;
}

std::string knownHostsName(const std::string& host, std::int64_t port)
{
    return port == 22 ? host : "[" + host + "]:" + std::to_string(port);
}

} // namespace PairKit
