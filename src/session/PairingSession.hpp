#pragma once

#include "connections/ResponderConnection.hpp"
#include "platform/io/SerialQueue.hpp"
#include "platform/io/Tcp.hpp"
#include "platform/text/Bytes.hpp"
#include "protocol/Link.hpp"
#include "protocol/PairingError.hpp"
#include "protocol/Request.hpp"
#include "protocol/Server.hpp"
#include "setup/keys/SetUp.hpp"
#include "setup/list/PairConfig.hpp"
#include "setup/run/SideBySide.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// One pairing attempt on this computer: listens, admits connections, keeps the first one that proves
// the code, asks its owner to have the user compare the matching code, runs the server setup after
// approval, replies to the device and reports one outcome, which says whether the device acknowledged.
// A setup that left no server the device can take sends it no list: the reply and the outcome say why.
// All state lives on the session's own serial queue; approve and cancel may be called from any thread.
class PairingSession : public std::enable_shared_from_this<PairingSession> {
public:
    // What the user compares and sees before approving.
    struct Approval {
        std::string device;
        std::string matchingCode;
        std::string tag;
        std::string fingerprint;
        friend bool operator==(const Approval&, const Approval&) = default;
    };

    // What the device was sent once the setup has run, and whether it said it got it.
    struct Delivery {
        std::vector<Pairing::Server> servers;
        // Why the device did not acknowledge the list (it left, never got the reply, or did not confirm);
        // nothing when it did.
        std::optional<std::string> unconfirmed = std::nullopt;
        // One per entry of the list, in order: whether the device's key is on that server now.
        std::vector<bool> keyAdded = {};
        friend bool operator==(const Delivery&, const Delivery&) = default;
    };
    using Result = std::expected<Delivery, PairingError>;
    // Runs in place of the server setup when given (tests).
    using Work = std::function<PairKit::SetUpResult(const Pairing::Request&)>;

    static constexpr double defaultExpirySeconds = 600;

    struct Settings {
        PairConfig config;
        std::string lan;                     // this computer's address: the link's host
        PairKit::Prompting prompting = PairKit::Prompting::never(); // where the setup's ssh runs may ask
        std::size_t jobs = PairKit::maxServersAtOnce; // servers set up at once unless asking in the terminal
        std::filesystem::path devices;       // the paired-devices directory
        double junkSeconds = 10;             // each connection's time to reach its request
        double expirySeconds = defaultExpirySeconds; // the code's lifetime before approval
        double ackSeconds = ResponderConnection::defaultAckSeconds;
        double quietSeconds = 30;            // without a connection by then, `nothingConnected` is called
        Work work = {};
        std::string listenAddress = {};      // the address the listener binds; empty: every interface
    };

    struct Callbacks {
        std::function<void(const std::string&)> log;     // on the session's queue or a setup thread, one call at a time
        std::function<void(const Approval&)> requested;  // on the session's queue
        std::function<void(const Result&)> finished;     // on the session's queue, exactly once
        // On the session's queue, at most once: nothing has connected within `quietSeconds` of the
        // start (the phone may be on another network). May be empty.
        std::function<void()> nothingConnected = {};
    };

    static constexpr std::int64_t maxOpen = 4;
    static constexpr std::int64_t maxTotal = 200;
    static constexpr double startWaitSeconds = 10;

    static std::shared_ptr<PairingSession> create(Settings settings, Callbacks callbacks);
    ~PairingSession();

    // Opens the listener and returns the link to show. Blocks at most 10 s; never call it on the
    // session's queue. Throws the platform's error or PairingError "Couldn't open a pairing port.";
    // `finished` is not called then. Once started, a listener that fails ends the session with a failure
    // that says this computer stopped listening, and why.
    Pairing::Link start(const std::string& name);
    void approve();
    // `reason`: an English sentence of the catalogue (Pairing::Messages::codesDiffer), shown translated;
    // without one the pairing was cancelled.
    void cancel(std::optional<std::string> reason = std::nullopt);
    const Platform::Bytes& code() const { return code_; }

private:
    using Connection = std::shared_ptr<ResponderConnection>;

    PairingSession(Settings settings, Callbacks callbacks);
    void admit(std::shared_ptr<Platform::TcpConnection> tcp);
    bool claim(const Connection& connection);
    void handshakeFailed(const Connection& connection);
    void opened(const Connection& connection, Pairing::Request request);
    void refuseKey(const Connection& connection);
    void approveHere();
    void setupDone(PairKit::SetUpResult setup);
    // Once the setup has run: what the device was sent and, when it may not have got it, why; a
    // failure when the setup left nothing to send.
    Result outcome(std::optional<std::string> unconfirmed = std::nullopt) const;
    void heldEvent(HeldEvent event);
    void expire();
    void listenerFailed(std::error_code error);
    void quietSoFar();
    void finish(Result result);
    void stopListening();

    const Settings settings_;
    const Callbacks callbacks_;
    const Platform::Bytes code_;
    const std::shared_ptr<Platform::SerialQueue> queue_;

    // Touched only on queue_.
    std::shared_ptr<Platform::TcpListener> listener_;
    std::set<Connection> open_;
    std::int64_t total_ = 0;
    Connection claimed_;
    Connection held_;
    std::optional<Pairing::Request> pending_;
    PairKit::SetUpResult setup_;
    bool approved_ = false;
    bool done_ = false;
    bool peerGone_ = false;
};
