#pragma once

#include "support/Sshd.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace TestSupport {

// A Dropbear server on 127.0.0.1 beside an Sshd fixture, serving that fixture's accounts with a host key
// of its own. It runs in a mount namespace where /etc/ssh is empty, as on the small devices that run
// Dropbear alone: a script there finds no OpenSSH host keys. Needs root; stop() or the destructor ends it.
class Dropbear {
public:
    static constexpr const char* alias = "dropbear"; // the alias it adds to the Sshd fixture's client config

    // Why it cannot run here, or nothing when it can.
    static std::optional<std::string> unavailableReason();
    // Throws std::runtime_error when the server cannot be started. `sshd` must outlive it.
    static std::unique_ptr<Dropbear> start(const Sshd& sshd);
    ~Dropbear();
    Dropbear(const Dropbear&) = delete;
    Dropbear& operator=(const Dropbear&) = delete;

    std::uint16_t port() const { return port_; }
    // The arguments that reach it as an account: {"-F", <client config>, "-l", account, alias}.
    std::vector<std::string> sshArgs(const Sshd::Account& as) const;
    // The fingerprint of its host key, as ssh-keygen prints it.
    const std::string& hostKeyFingerprint() const { return fingerprint_; }
    // Whether `ssh -i key` logs in as the account here.
    bool canLogIn(const Sshd::Account& account, const std::filesystem::path& privateKey) const;

    void stop();

private:
    explicit Dropbear(const Sshd& sshd) : sshd_(sshd) {}
    void makeHostKey();
    void launch();

    const Sshd& sshd_;
    std::filesystem::path dir_;
    std::uint16_t port_ = 0;
    int pid_ = -1;
    std::string fingerprint_;
};

} // namespace TestSupport
