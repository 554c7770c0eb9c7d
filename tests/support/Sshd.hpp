#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace TestSupport {

// A real OpenSSH server on 127.0.0.1 for one test: its own config and port, this machine's /etc/ssh
// host keys, and throwaway accounts whose homes live in a temporary directory. Needs root (accounts,
// sudo rule, privilege separation); stop() or the destructor leaves nothing behind.
class Sshd {
public:
    struct Account {
        std::string name;
        std::filesystem::path home;
    };

    struct Options {
        std::size_t extraLogins = 0; // accounts like login(), each its own home
        // One account per shell given, logging in with it and allowed to sudo like admin().
        std::vector<std::filesystem::path> loginShells = {};
        // Accounts that log in with `password` only: no key is accepted, and no ~/.ssh exists (like target()).
        std::size_t passwordLogins = 0;
    };

    // Why the fixture cannot run here, or nothing when it can.
    static std::optional<std::string> unavailableReason();
    // Throws std::runtime_error when the server cannot be started. `extraLogins` more accounts like
    // login() give runs that must not share one authorized_keys file.
    static std::unique_ptr<Sshd> start(std::size_t extraLogins = 0);
    static std::unique_ptr<Sshd> start(const Options& options);
    ~Sshd();
    Sshd(const Sshd&) = delete;
    Sshd& operator=(const Sshd&) = delete;

    // Host aliases of the client config, all logging in with this computer's identity key:
    static constexpr const char* plainAlias = "plain";         // as `login`, host key trusted
    static constexpr const char* untrustedAlias = "untrusted"; // as `login`, empty known hosts
    static constexpr const char* adminAlias = "admin";         // as `admin`, who may sudo without password
    static constexpr const char* downAlias = "down";           // a port where nothing listens
    // As `login`, with StrictHostKeyChecking ask and a writable known hosts file that starts empty
    // (unknownKnownHosts()), so ssh asks whether to trust the server and records its key on "yes".
    static constexpr const char* unknownAlias = "unknown";

    // The password of every passwordLogins() account.
    static constexpr const char* password = "correct horse 7";

    // The arguments that reach the server through an alias: {"-F", <client config>, alias}.
    std::vector<std::string> sshArgs(const std::string& alias) const;
    // The same as another account: {"-F", <client config>, "-l", account, alias}.
    std::vector<std::string> sshArgs(const std::string& alias, const Account& as) const;

    std::uint16_t port() const { return port_; }
    const std::filesystem::path& directory() const { return dir_; }
    const std::filesystem::path& clientConfig() const { return clientConfig_; }
    const Account& login() const { return login_; }   // plain entries log in as this account
    const Account& admin() const { return admin_; }   // sudo entries log in as this account
    const Account& target() const { return target_; } // sudo entries install for this account; no key of its own
    const std::vector<Account>& extraLogins() const { return extraLogins_; } // like login(), each its own home
    const std::vector<Account>& shellLogins() const { return shellLogins_; }  // in the order of Options::loginShells
    const std::vector<Account>& passwordLogins() const { return passwordLogins_; } // reached with sshArgs(plainAlias, account)
    // The known hosts file of unknownAlias.
    std::filesystem::path unknownKnownHosts() const { return dir_ / "known_hosts_unknown"; }
    // This computer's identity key, which every account but target() accepts.
    std::filesystem::path identity() const { return dir_ / "identity"; }
    // A folder at the front of PATH in every session and under sudo; empty until a test puts programs there.
    std::filesystem::path toolsDirectory() const { return dir_ / "tools"; }

    // Adds a client alias for another server on 127.0.0.1 (same identity), whose host keys are in `knownHosts`.
    void addHost(const std::string& alias, std::uint16_t port, const std::filesystem::path& knownHosts) const;

    // The content of an account's ~/.ssh/authorized_keys ("" when missing).
    static std::string authorizedKeys(const Account& account);
    // Replaces an account's ~/.ssh/authorized_keys with `text`, its permissions kept; creates ~/.ssh (0700, the
    // account's) when missing.
    static void writeAuthorizedKeys(const Account& account, const std::string& text);
    // The key line of a public key file: its first line, without the line feed.
    static std::string publicKeyLine(const std::filesystem::path& publicKeyFile);
    // Whether `ssh -i key` logs in as the account and runs `true` (batch mode, nothing else tried).
    bool canLogIn(const Account& account, const std::filesystem::path& privateKey) const;

    // A new ecdsa-sha2-nistp256 key pair in the fixture's directory; returns the private key's path
    // (the public key is beside it with ".pub").
    std::filesystem::path generatePhoneKey(const std::string& comment) const;

    void stopServer(); // the accounts stay; the port then refuses connections
    void stop();       // everything: server, accounts, sudo rule, files

private:
    Sshd() = default;
    void createAccounts(const Options& options);
    void writeSudoRule();
    void writeConfigs();
    void launch();

    std::filesystem::path dir_;
    std::filesystem::path clientConfig_;
    std::uint16_t port_ = 0;
    std::uint16_t downPort_ = 0;
    int downSocket_ = -1; // holds the down port so no other server can take it
    int pid_ = -1;
    Account login_, admin_, target_;
    std::vector<Account> extraLogins_;
    std::vector<Account> shellLogins_;
    std::vector<Account> passwordLogins_;
    std::vector<std::string> createdAccounts_;
    std::filesystem::path sudoRule_;
};

// Whether `ssh -i key` logs in as the account on the server at 127.0.0.1:port whose host keys are in
// `knownHosts`, and runs `true` (batch mode, nothing else tried).
bool canLogIn(std::uint16_t port, const std::filesystem::path& knownHosts, const Sshd::Account& account,
              const std::filesystem::path& privateKey);

// Runs a program with arguments, waits, returns its exit status (-1 if it could not run); its output
// goes to `output` when given, else is discarded.
int runProgram(const std::vector<std::string>& argv, std::string* output = nullptr);

} // namespace TestSupport
