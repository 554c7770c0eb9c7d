/*
 * Runs a Dropbear server next to an existing Sshd fixture, keeping its files in a subfolder of
 * that fixture's directory. start() first makes the host key, then launches the server, because
 * both the server command and the known_hosts file need the key. The server is finally registered
 * with the Sshd under an alias, through which sshArgs reaches it.
 */
#include "support/Dropbear.hpp"

#include "support/Daemons.hpp"

#include <unistd.h>

#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace TestSupport {
namespace {

constexpr const char* dropbearPath = "/usr/sbin/dropbear";
constexpr const char* dropbearKeyPath = "/usr/bin/dropbearkey";
constexpr const char* unsharePath = "/usr/bin/unshare";

void check(bool ok, const std::string& what)
{
    if (!ok) throw std::runtime_error("dropbear fixture: " + what);
}

} // namespace

std::optional<std::string> Dropbear::unavailableReason()
{
    if (const auto reason = Sshd::unavailableReason()) return reason;
    for (const char* program : {dropbearPath, dropbearKeyPath, unsharePath}) {
        if (access(program, X_OK) != 0) return std::string(program) + " is missing; run scripts/setup";
    }
    return std::nullopt;
}

std::unique_ptr<Dropbear> Dropbear::start(const Sshd& sshd)
{
    if (const auto reason = unavailableReason()) throw std::runtime_error(*reason);
    // From here on a throw destroys the object, whose destructor calls stop().
    std::unique_ptr<Dropbear> dropbear(new Dropbear(sshd));
    dropbear->dir_ = sshd.directory() / "dropbear";
    fs::create_directory(dropbear->dir_);
    dropbear->makeHostKey();
    dropbear->launch();
    return dropbear;
}

Dropbear::~Dropbear() { stop(); }

void Dropbear::makeHostKey()
{
    const fs::path key = dir_ / "host_key";
    check(runProgram({dropbearKeyPath, "-t", "ed25519", "-f", key}) == 0, "dropbearkey failed");
    std::string output;
    runProgram({dropbearKeyPath, "-y", "-f", key}, &output);
    std::istringstream lines(output);
    std::string publicKey;
    // Skips other output until a line starts with "ssh-". If none does, the check below fails and
    // shows the whole output.
    while (std::getline(lines, publicKey) && !publicKey.starts_with("ssh-")) {}
    check(publicKey.starts_with("ssh-"), "no public key in: " + output);
    writeFileText(dir_ / "host_key.pub", publicKey + "\n", fs::perms::owner_read | fs::perms::owner_write);

    // The listing starts with the key size and then the fingerprint, so the second word is kept.
    runProgram({"/usr/bin/ssh-keygen", "-lf", dir_ / "host_key.pub"}, &output);
    std::istringstream words(output);
    std::string bits;
    words >> bits >> fingerprint_;
}

void Dropbear::launch()
{
    // In its own mount namespace /etc/ssh is an empty tmpfs, for it and every session it starts.
    const Listening server = startListening(
        [&](std::uint16_t port) -> std::vector<std::string> {
            // The word "sh" becomes $0 and the rest becomes "$@". unshare and the shell's exec
            // each replace the running program, and -F keeps Dropbear in the foreground, so the
            // spawned pid is the server itself and stopProcess signals the right process. Private
            // propagation keeps the tmpfs from showing outside this namespace.
            return {unsharePath, "--mount", "--propagation", "private", "/bin/sh", "-c",
                    "mount -t tmpfs -o size=64k tarnwick-no-host-keys /etc/ssh && exec \"$@\"", "sh", dropbearPath,
                    "-F", "-E", "-s", "-w", "-m", "-P", dir_ / "dropbear.pid", "-r", dir_ / "host_key", "-p",
                    "127.0.0.1:" + std::to_string(port)};
        },
        dir_ / "dropbear.log");
    pid_ = server.pid;
    port_ = server.port;
    // Has to follow startListening, which settles the port. OpenSSH writes a host on a port other
    // than 22 as [address]:port.
    writeFileText(dir_ / "known_hosts", "[127.0.0.1]:" + std::to_string(port_) + " " + readFileText(dir_ / "host_key.pub"),
                  fs::perms::owner_read | fs::perms::owner_write);
    sshd_.addHost(alias, port_, dir_ / "known_hosts");
}

std::vector<std::string> Dropbear::sshArgs(const Sshd::Account& as) const
{
    return sshd_.sshArgs(alias, as);
}

bool Dropbear::canLogIn(const Sshd::Account& account, const fs::path& privateKey) const
{
    // The qualified name picks the free function; plain canLogIn would find this member.
    return TestSupport::canLogIn(port_, dir_ / "known_hosts", account, privateKey);
}

// stopProcess sets pid_ to -1, so the destructor does nothing more after an earlier stop().
void Dropbear::stop() { stopProcess(pid_); }

} // namespace TestSupport
