#include "setup/keys/KeyInstall.hpp"

#include "platform/files/Files.hpp"
#include "platform/language/Language.hpp"
#include "platform/text/Base64.hpp"
#include "platform/text/Text.hpp"
#include "platform/text/Unicode.hpp"
#include "protocol/PairingError.hpp"
#include "setup/keys/HostKeys.hpp"
#include "setup/keys/KeyWords.hpp"
#include "setup/list/ConfigFile.hpp"
#include "setup/run/Runner.hpp"
#include "setup/run/SshPrograms.hpp"
#include "setup/run/SshPrompting.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utf8proc.h>

namespace PairKit {
namespace {

constexpr std::string_view untrustedServerTrigger = "Host key verification failed";

// Appends the key unless the file already holds it as a whole line; repairs a missing final line feed.
constexpr std::string_view appendKey =
    R"sh({ grep -qxF "$k" "$f" || { if [ -s "$f" ] && [ -n "$(tail -c 1 "$f")" ]; then echo >> "$f"; fi; printf "%s\n" "$k" >> "$f"; }; } && grep -qxF "$k" "$f")sh";

// SELinux refuses keys in a mislabelled authorized_keys; where restorecon exists, the folder and the file get
// their labels back. Its failure does not fail the installation.
constexpr std::string_view restoreLabels =
    R"sh({ command -v restorecon >/dev/null 2>&1 && restorecon -F "${f%/*}" "$f"; true; })sh";

std::string printHostKeys() { return "echo " + std::string(hostKeysMarker) + "; cat /etc/ssh/ssh_host_*_key.pub"; }

Outcome outcomeOf(const RunResult& result, bool withReason)
{
    Outcome outcome;
    outcome.installed = result.output.find(installedMarker) != std::string::npos;
    outcome.hostKeys = hostKeysInOutput(result.output);
    if (withReason && !outcome.installed) {
        outcome.reason = failureReason(result.error);
        outcome.changedHostKey = changedHostKey(result.error);
    }
    return outcome;
}

std::vector<std::string> withSsh(std::vector<std::string> arguments, const std::vector<std::string>& ssh,
                                 std::string_view script)
{
    arguments.insert(arguments.end(), ssh.begin(), ssh.end());
    arguments.push_back(posixShellCommand(script));
    return arguments;
}

[[noreturn]] void throwErrno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

// Creates the directory and its missing parents; only the ones created here get 0700.
void createPrivateDirectories(const std::filesystem::path& directory)
{
    struct stat info{};
    if (stat(directory.c_str(), &info) == 0) return;
    if (directory.has_parent_path() && directory.parent_path() != directory) createPrivateDirectories(directory.parent_path());
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        throwErrno(i18n("can't create {path}", {{"path", directory.string()}}));
}

bool keptInPrompt(std::int32_t c)
{
    if (c == ' ' || c == '-') return true;
    switch (utf8proc_category(c)) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT: case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO: case UTF8PROC_CATEGORY_MN: case UTF8PROC_CATEGORY_MC: case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND: case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO:
        return true;
    default:
        return false;
    }
}

} // namespace

std::string plainInstallScript()
{
    return "IFS= read -r k; umask 077 && mkdir -p ~/.ssh && f=~/.ssh/authorized_keys && touch \"$f\" && " +
           std::string(appendKey) + " && " + std::string(restoreLabels) + " && echo " + std::string(installedMarker) + "; " +
           printHostKeys();
}

std::string sudoInstallCommand(const std::string& user, const std::string& line, const std::string& serverName)
{
    const std::string inner = "k=\"$1\"; h=$(eval echo ~" + user +
                              "); umask 077 && mkdir -p \"$h\"/.ssh && f=\"$h\"/.ssh/authorized_keys && touch \"$f\" && " +
                              std::string(appendKey) + " && chown " + user +
                              " \"$h/.ssh\" \"$h/.ssh/authorized_keys\" && " + std::string(restoreLabels) + " && echo " +
                              std::string(installedMarker);
    return "k=$(printf %s " + Platform::base64Encode(Platform::bytesOf(line)) + " | base64 -d) && " +
           sudoCommand(serverName, inner) + " sh \"$k\"; " + printHostKeys();
}

std::string sudoCommand(const std::string& serverName, std::string_view script)
{
    return "sudo -p '[sudo] password for %u on " + serverName + ": ' " + posixShellCommand(script);
}

std::string promptName(std::string_view name)
{
    const std::string text = Platform::repairUTF8(name);
    std::string kept;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    for (std::size_t at = 0; at < text.size();) {
        utf8proc_int32_t c = 0;
        const auto length = utf8proc_iterate(bytes + at, static_cast<utf8proc_ssize_t>(text.size() - at), &c);
        if (keptInPrompt(c)) kept.append(text, at, static_cast<std::size_t>(length));
        at += static_cast<std::size_t>(length);
    }
    return kept;
}

std::optional<std::string> failureReason(std::string_view error)
{
    if (changedHostKey(error)) return Words::changedHostKey();
    if (error.find(untrustedServerTrigger) != std::string_view::npos) return Words::untrustedServer();
    if (passwordUnanswered(error)) return Words::passwordNotGiven();
    std::optional<std::string> reason;
    for (const auto line : Platform::splitLines(error)) {
        std::string trimmedLine = Platform::trimWhitespace(line);
        if (!trimmedLine.empty()) reason = std::move(trimmedLine);
    }
    return reason;
}

Outcome installRemote(const PairEntry& entry, const std::string& user, const std::string& line,
                      const Prompting& prompting)
{
    if (!entry.ssh || entry.ssh->empty()) return {};
    if (entry.sudo != true) {
        const SshRun ssh = plainSshRun(entry, prompting);
        return outcomeOf(run(sshPath, withSsh(ssh.options, *entry.ssh, plainInstallScript()), line + "\n", false,
                             ssh.environment),
                         true);
    }
    if (!prompting.inTerminal()) return Outcome{.needsTerminal = true};
    // The account goes into shell text unquoted: never run with a name the pattern does not admit.
    if (!isValidAccount(user)) return {};
    const std::string command = sudoInstallCommand(user, line, promptName(entry.name));
    return outcomeOf(run(sshPath, withSsh({"-t"}, *entry.ssh, command), std::nullopt, true), false);
}

void installLocal(const std::string& line) { installLocal(line, home()); }

void installLocal(const std::string& line, const std::filesystem::path& home)
{
    const auto directory = home / ".ssh";
    const auto file = directory / "authorized_keys";
    createPrivateDirectories(directory);

    struct stat info{};
    if (lstat(file.c_str(), &info) != 0) {
        const int created = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (created < 0) throw PairingError(i18n("can't create {path}", {{"path", file.string()}}));
        close(created);
    }

    const std::string text = Platform::textOf(Platform::readFile(file));
    if (!Platform::isValidUTF8(text)) throw std::runtime_error(i18n("{path} isn't UTF-8 text", {{"path", file.string()}}));
    for (const auto existing : Platform::splitLines(text)) {
        if (existing == line) return;
    }

    const std::string addition = (!text.empty() && text.back() != '\n' ? "\n" : "") + line + "\n";
    const int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) throwErrno(i18n("can't open {path}", {{"path", file.string()}}));
    const ssize_t written = write(fd, addition.data(), addition.size());
    const int writeErrno = errno;
    close(fd);
    if (written != static_cast<ssize_t>(addition.size())) {
        errno = written < 0 ? writeErrno : EIO;
        throwErrno(i18n("can't write {path}", {{"path", file.string()}}));
    }
}

} // namespace PairKit
