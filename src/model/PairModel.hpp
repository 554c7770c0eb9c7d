#pragma once

#include "model/OneRunAtATime.hpp"
#include "model/PairSystem.hpp"
#include "platform/files/FileWatch.hpp"
#include "platform/io/MainQueue.hpp"
#include "platform/qr/QrCode.hpp"
#include "session/PairingSession.hpp"
#include "setup/edits/NewServer.hpp"
#include "setup/edits/ServerListEdit.hpp"
#include "setup/list/PairConfig.hpp"
#include "setup/sshconfig/Account.hpp"
#include "setup/sshconfig/SSHConfig.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

// The one object behind the window and the tray menu: what the user sees, and every operation the user
// can ask for. It lives on the main queue only: create it, call it and destroy it there. Every
// assignment to a published field tells each observer once which field changed.
class PairModel : public std::enable_shared_from_this<PairModel> {
public:
    // The phase of the current pairing. Two phases are equal when their cases and payloads are.
    struct Idle { friend bool operator==(const Idle&, const Idle&) = default; };
    struct Waiting { friend bool operator==(const Waiting&, const Waiting&) = default; };
    struct Confirming {
        std::string code;   // the six-digit matching code
        std::string device; // the device's display name
        std::string tag;    // its key's tag
        friend bool operator==(const Confirming&, const Confirming&) = default;
    };
    struct Working { friend bool operator==(const Working&, const Working&) = default; };
    struct Done {
        // The chosen servers that did not get the key (set up with a note of what is left, or skipped),
        // by name, in list order, each name once.
        std::vector<std::string> needKey = {};
        // Why the device did not say it got the list; nothing when it acknowledged it.
        std::optional<std::string> unconfirmed = std::nullopt;
        friend bool operator==(const Done&, const Done&) = default;
    };
    struct Failed {
        std::string message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    using Phase = std::variant<Idle, Waiting, Confirming, Working, Done, Failed>;

    // The QR code of the current link: a gray image drawn at two pixels per point.
    struct QrPicture {
        Platform::GrayImage image;
        int modulePixels = 0; // pixels per module side in `image`
        int pointWidth = 0;  // image.width / 2
        int pointHeight = 0; // image.height / 2
    };

    enum class Field { config, selected, phase, qr, link, log, devices, problem, addresses, localSsh, accounts };
    using Observer = std::function<void(Field)>;
    using ObserverId = std::uint64_t;

    // Reads the server list and the paired devices once before returning, then follows both: a change
    // made elsewhere (the terminal front end, an editor) is shown as it comes.
    static std::shared_ptr<PairModel> create(std::shared_ptr<Platform::MainQueue> mainQueue,
                                             std::shared_ptr<PairSystem> system);
    ~PairModel();
    PairModel(const PairModel&) = delete;
    PairModel& operator=(const PairModel&) = delete;

    // Observers may add or remove observers (themselves included) while being told of a change.
    ObserverId observe(Observer observer);
    void unobserve(ObserverId id);

    // Published fields.
    const PairConfig& config() const { return config_; }
    const std::set<std::string>& selected() const { return selected_; }
    const Phase& phase() const { return phase_; }
    const std::optional<QrPicture>& qr() const { return qr_; }
    const std::string& link() const { return link_; }
    const std::vector<std::string>& log() const { return log_; }
    const std::vector<std::string>& devices() const { return devices_; }
    const std::optional<std::string>& problem() const { return problem_; }
    // While a session runs: this computer's addresses found when the pairing started, the first one
    // chosen for the phone, and the one in the current link.
    const std::vector<Platform::NetworkAddress>& addresses() const { return addresses_; }
    const std::optional<Platform::NetworkAddress>& linkAddress() const { return linkAddress_; }
    // Said while waiting when nothing has connected for a while and other addresses could be used.
    const std::string& addressHint() const { return addressHint_; }
    // How long the current link's code lasts unless a phone pairs with it: the session's expiry.
    double codeLifetimeSeconds() const { return codeLifetimeSeconds_; }
    // The ports of this computer's entries where no SSH server answered at the last check.
    const std::set<std::int64_t>& silentLocalPorts() const { return silentLocalPorts_; }
    // Not published.
    bool hasSession() const { return session_ != nullptr; }
    // This computer's login name, the account a new server entry gets when ssh names none.
    std::string loginName() const { return system_->loginName(); }

    // Reads the list again and ticks every server.
    void reload();
    void startPairing();
    void confirmCodes();
    void rejectCodes();
    void cancelPairing();
    // While waiting: starts the pairing again with a new link on another of `addresses`.
    void useAddress(const std::string& address);
    bool isSelected(const std::string& name) const;
    // Ticks or unticks the servers named; an entry the phone can't take is never ticked.
    void setSelected(const std::string& name, bool on);
    void setSelected(const std::vector<std::string>& names, bool on);
    // Why the phone can't take the entry ("the phone takes at most 8 addresses; this entry has 9."), or nothing.
    // An entry whose account ssh has not told yet is judged by its other fields until it has.
    std::optional<std::string> phoneRefusal(const PairEntry& entry) const;
    // The account the entry's key goes to and the phone signs in as (PairKit::entryAccount). Where only ssh
    // can tell, it is asked off the main queue whenever the list changes: nothing until it has answered,
    // and `accounts` changes when it does.
    std::optional<std::string> account(const PairEntry& entry) const;
    // While more servers are ticked than the phone takes: "The phone takes up to 64 servers; 70 are
    // checked." A pairing cannot start then.
    std::optional<std::string> tooManyChecked() const;
    // Whether no SSH server answered on this computer for the entry (a local one) at the last check.
    bool localSshMissing(const PairEntry& entry) const;
    // Checks again, off the main queue, whether an SSH server answers for this computer's entries;
    // `silentLocalPorts` changes when the answer does.
    void checkLocalSsh();
    // Edits of the list, made to the file as it is now (see PairKit::editServerList), then shown: the
    // file's list, the new server ticked. A refusal becomes the problem. When the file can't be read
    // or written the edit stays in memory only and the problem says so.
    void addServer(const PairKit::NewServer& server);
    void removeServer(const std::string& name);
    std::vector<PairKit::SSHHost> availableHosts() const;
    // The same hosts with the ssh configuration's files and folders they were read from, whose changes
    // can change them: one reading for both.
    PairKit::SSHConfigRead readAvailableHosts() const;
    // The host with the account, address and port ssh itself gives it; runs `ssh -G` once.
    PairKit::SSHHost resolvedHost(const PairKit::SSHHost& host) const;
    void revokeDevice(const std::string& device);
    void copyLink();
    // The alert for `problem` was dismissed.
    void dismissProblem();

private:
    PairModel(std::shared_ptr<Platform::MainQueue> mainQueue, std::shared_ptr<PairSystem> system);

    void publish(Field field);
    // Runs `work` on the main queue with the model, unless the model is gone by then. Safe from any thread.
    static void later(const std::shared_ptr<Platform::MainQueue>& mainQueue, std::weak_ptr<PairModel> model,
                      std::function<void(PairModel&)> work);
    void clearLog();
    void failStart(std::string message);
    // A new session whose link carries `address`, one of `found`.
    void openSession(std::vector<Platform::NetworkAddress> found, const Platform::NetworkAddress& address);
    void setAddresses(std::vector<Platform::NetworkAddress> found, std::optional<Platform::NetworkAddress> inLink,
                      std::string hint);
    std::vector<PairEntry> chosenServers() const;
    void showLink(const Pairing::Link& link);
    PairingSession::Callbacks sessionCallbacks(std::vector<PairEntry> chosen, std::uint64_t number);
    void nothingConnected();
    void requested(const PairingSession::Approval& approval);
    // `failure` is the session's error message; nothing once the setup ran, with what the device got.
    void finished(const std::optional<std::string>& failure, Done done);
    void localSshChecked(std::set<std::int64_t> silent);
    // What ssh logs in as, by the ssh arguments of the entries that leave it to ssh.
    using SshAccounts = std::map<std::vector<std::string>, std::optional<std::string>>;
    // Asks ssh, off the main queue, for the accounts of the entries listed now; one run at a time.
    void resolveAccounts();
    void accountsResolved(SshAccounts found);
    // The answers ssh gave: nothing for arguments not asked yet; or a stand-in account for those.
    PairKit::SshAccountLookup toldAccounts() const;
    PairKit::SshAccountLookup toldOrAwaitedAccounts() const;
    void appendLog(const std::string& line);
    void refreshDevices();
    enum class Refusal { reported, expected };
    void edit(const PairKit::ListEdit& edit, Refusal refusal);
    void keepInMemory(const PairKit::ListEdit& edit);
    // Shows the list: servers still listed keep their tick, new ones are ticked. Tells only what changed.
    void showList(PairConfig list);
    void report(std::string problem);
    // Something in the watched files changed: show it, unless the list can't be read (then say why).
    void follow();
    void watchFiles();

    const std::shared_ptr<Platform::MainQueue> mainQueue_;
    const std::shared_ptr<PairSystem> system_;

    PairConfig config_;
    std::set<std::string> selected_;
    Phase phase_ = Idle{};
    std::optional<QrPicture> qr_;
    std::string link_;
    std::vector<std::string> log_;
    std::vector<std::string> devices_;
    std::optional<std::string> problem_;
    std::vector<Platform::NetworkAddress> addresses_;
    std::optional<Platform::NetworkAddress> linkAddress_;
    std::string addressHint_;
    double codeLifetimeSeconds_ = PairingSession::defaultExpirySeconds;
    std::set<std::int64_t> silentLocalPorts_;
    OneRunAtATime localSshCheck_;
    SshAccounts sshAccounts_;
    OneRunAtATime accountsQuestion_;
    std::shared_ptr<PairingSession> session_;
    std::unique_ptr<Platform::FileWatch> watch_;
    // Counts the sessions opened: a session replaced by one on another address is heard no more.
    std::uint64_t sessionNumber_ = 0;

    // Held through a shared pointer so that an observer may remove itself while it runs.
    std::map<ObserverId, std::shared_ptr<const Observer>> observers_;
    ObserverId nextObserver_ = 1;
};
