#pragma once

#include "platform/files/FileWatch.hpp"
#include "platform/net/AddressChoice.hpp"
#include "platform/net/NetworkTools.hpp"
#include "session/PairingSession.hpp"
#include "setup/keys/SetUp.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Everything the model asks of this computer. The app passes HostSystem (or a subclass that reaches
// the desktop's clipboard); tests pass their own, with 127.0.0.1 as the address.
class PairSystem {
public:
    virtual ~PairSystem() = default;

    // This computer's addresses a phone may reach, the one to use first; empty without a network.
    virtual std::vector<Platform::NetworkAddress> addresses() = 0;
    // The firewall that is on, if any.
    virtual std::optional<Platform::Firewall> firewall() = 0;
    // The name people know this computer by; nothing when the platform reports none.
    virtual std::optional<std::string> computerName() = 0;
    // The account running the app (the default account of a local server entry).
    virtual std::string loginName() = 0;
    // Replaces the pasteboard's content with the text, as plain text.
    virtual void copyText(const std::string& text) = 0;

    virtual std::filesystem::path configFile() = 0;
    virtual std::filesystem::path devicesDirectory() = 0;
    virtual std::filesystem::path sshConfigFile() = 0;
    // This computer's own files that revocation edits for a local entry (authorized_keys).
    virtual PairKit::LocalPaths localPaths() = 0;
    // Where the ssh runs of a setup or a removal may ask the user; by default nowhere (batch mode).
    virtual PairKit::Prompting prompting() { return PairKit::Prompting::never(); }

    // Tells `changed`, from a thread of its own, when the files or folders may have changed, until the
    // returned watch goes; nothing when the computer gives no watch. By default the platform's watch.
    virtual std::unique_ptr<Platform::FileWatch> watchFiles(const Platform::FileWatch::Paths& paths,
                                                            std::function<void()> changed);
    // Whether an SSH server answers on this computer at `port`. Called off the main queue; blocks for a few
    // hundred milliseconds at most.
    virtual bool sshServerAnswers(std::int64_t port);

    // Last word on each new session's settings (tests put their `work` hook and short budgets here).
    virtual void adjust(PairingSession::Settings&) {}
};

// The real computer: PairKit's network facts and file locations, the platform's names. It has no
// pasteboard of its own; copyText does nothing unless a subclass provides one.
class HostSystem : public PairSystem {
public:
    std::vector<Platform::NetworkAddress> addresses() override;
    std::optional<Platform::Firewall> firewall() override;
    std::optional<std::string> computerName() override;
    std::string loginName() override;
    void copyText(const std::string& text) override;
    std::filesystem::path configFile() override;
    std::filesystem::path devicesDirectory() override;
    std::filesystem::path sshConfigFile() override;
    PairKit::LocalPaths localPaths() override;
};
