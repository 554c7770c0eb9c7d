#pragma once

// One pairing session on a real loopback listener, with the setup replaced by a recorded stand-in (or,
// given servers, the real one) and every callback turned into a mailbox. The scanning side is either the real exchange or a scripted
// device from tests/support.

#include "connections/Exchange.hpp"
#include "session/PairingSession.hpp"
#include "support/LoopbackPeers.hpp"
#include "support/SampleKey.hpp"
#include "support/Tasks.hpp"
#include "support/Waiting.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace SessionTest {

using Servers = std::vector<Pairing::Server>;
using TestSupport::LoopbackDevice;
using TestSupport::Mailbox;
using TestSupport::RawSocket;

using TestSupport::SampleKey::keyLine; // the sample phone key with a comment of choice
inline constexpr std::string_view goodTag = "tarnwick-abcd1234";
inline const std::string deviceName = "Anna's iPhone";

// What the stand-in setup returns.
Servers someServers();

struct Options {
    double junkSeconds = 5;
    double expirySeconds = 30;
    double ackSeconds = 5;
    double quietSeconds = 30;       // then `quiet` hears that nothing has connected
    bool approveOnRequest = false;  // approve as soon as `requested` comes
    bool holdSetup = false;         // the setup waits for releaseSetup()
    double setupAtLeastSeconds = 0; // the setup takes at least this long
    std::string lan = "127.0.0.1";
    // With a config the real setup runs on its servers in place of the stand-in, and records the device
    // in `devices`.
    std::optional<PairConfig> config = std::nullopt;
    std::filesystem::path devices = {};
};

class SessionFixture : public ::testing::Test {
protected:
    void TearDown() override { endSession(); }
    // Checks that the session ends with exactly one outcome and is then released, and clears every
    // mailbox and count for the next session.
    void endSession();
    // Lets a session that has finished go without those checks, and clears the same, for a test that
    // starts one session per case and leaves the last one to TearDown.
    void forgetSession();

    // Creates and starts `session`.
    Pairing::Link startSession(Options options = {});

    // The real scanning side, its user's confirmation given up front; its matching code goes to
    // `deviceCodes`.
    TestSupport::Task<Servers> pairGenuine(const Pairing::Link& link, std::string publicKey = keyLine(goodTag));
    // A scripted device that has sent its request with `publicKey`.
    std::unique_ptr<LoopbackDevice> sendRequest(const Pairing::Link& link, std::string publicKey = keyLine(goodTag));

    void releaseSetup() { setupGate.push(true); }
    // The next outcome: a failure's message, "<success>" when the device acknowledged, or
    // "<unconfirmed> " and why it did not.
    std::string nextFailure(double seconds = 5.0);
    // Log lines so far.
    std::vector<std::string> logLines();

    std::shared_ptr<PairingSession> session;
    Mailbox<std::string> logs;
    Mailbox<bool> quiet;
    Mailbox<PairingSession::Approval> requests;
    // What the device was sent, or the failure's message.
    Mailbox<std::expected<PairingSession::Delivery, std::string>> outcomes;
    Mailbox<Pairing::Request> setupStarted;
    Mailbox<bool> setupGate;
    std::atomic<int> finishedCalls = 0;
    std::atomic<int> setupCalls = 0;
    Mailbox<std::string> deviceCodes;
    TestSupport::TaskHost devices{"test-devices"};

private:
    // Records the request, waits as `options` say, and returns someServers().
    PairingSession::Work standInSetup(Options options);
};

// No byte and no end of stream waiting on the socket right now.
bool stillOpen(const RawSocket& socket);
// The stream ends within `seconds` without a byte arriving.
bool closedWithoutReply(RawSocket& socket, double seconds = 5.0);
// Connects and sends a line that no role accepts; true when the session then drops the connection.
bool droppedAfterJunk(std::uint16_t port);

} // namespace SessionTest
