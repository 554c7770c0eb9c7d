// A phone that stops, or sends one corrupt line, at every step of the exchange, against a real session
// whose setup installs the key on a real sshd. Before approval nothing may be installed or recorded;
// after it the key is installed, and the outcome says whether the phone acknowledged the list.
#include "SessionFixture.hpp"

#include "protocol/Line.hpp"
#include "support/Sshd.hpp"
#include "support/SshdEntry.hpp"
#include "support/TempDir.hpp"

#include <gmock/gmock.h>

#include <cctype>
#include <fstream>

using namespace SessionTest;
using TestSupport::Sshd;

namespace {

// The line with one character of its base64 payload changed, so that it still parses as a line but
// fails its proof or authentication.
std::string corrupted(std::string line)
{
    for (std::size_t i = line.size() / 2; i < line.size(); ++i) {
        if (std::isalnum(static_cast<unsigned char>(line[i]))) {
            line[i] = line[i] == 'A' ? 'B' : 'A';
            return line;
        }
    }
    return line;
}

std::string sealedBox(const Pairing::Initiator& initiator, std::string_view record, std::string_view label)
{
    Pairing::Cipher cipher = initiator.cipher().value();
    return Pairing::Line{.t = "box", .d = cipher.seal(Platform::bytesOf(record), label)}.encode();
}

// The phone's side: the lines it sends are 1 hello, 2 reveal, 3 request, 4 acknowledgement (after the
// response). It sends `lines` of them and closes; with `corruptLast` the last one is corrupted. With
// `readsResponse` it waits for the response before closing.
struct Phone {
    int lines;
    bool corruptLast = false;
    bool readsResponse = false;
};

void play(LoopbackDevice& device, Phone phone, const Pairing::Request& request)
{
    const auto corruptNow = [&](int step) { return phone.corruptLast && phone.lines == step; };
    if (phone.lines < 1) return;
    if (corruptNow(1)) return device.socket().send(corrupted(device.initiator().helloLine()) + "\n");
    device.sendHello();
    if (phone.lines < 2) return;
    if (corruptNow(2)) {
        const auto key = device.socket().readLine();
        if (!key) return;
        Pairing::Initiator copy = device.initiator();
        return device.socket().send(corrupted(copy.receiveKey(*key)) + "\n");
    }
    if (!device.answerKey()) return;
    if (phone.lines < 3) return;
    if (corruptNow(3)) return device.socket().send(corrupted(sealedBox(device.initiator(), "{}", Pairing::Label::request)) + "\n");
    device.sendRequest(request);
    if (phone.lines < 4 && !phone.readsResponse) return;
    ASSERT_TRUE(device.readResponse(10.0)) << "no response";
    if (phone.lines < 4) return;
    if (corruptNow(4)) return device.socket().send(corrupted(sealedBox(device.initiator(), R"({"ok":true})", Pairing::Label::acknowledgement)) + "\n");
    device.sendAcknowledgement();
}

struct Case {
    const char* name;
    Phone phone;
    bool approve; // when asked
    std::optional<std::string> failure;    // the outcome's message; success otherwise
    std::optional<std::string> unconfirmed; // why the device did not acknowledge, once the setup ran
};

class FaultInjectionTest : public SessionFixture {
protected:
    void SetUp() override
    {
        if (const auto reason = Sshd::unavailableReason()) GTEST_SKIP() << *reason;
        sshd = Sshd::start();
        phoneLine = keyLine(goodTag);
        identity = Sshd::authorizedKeys(sshd->login());
    }

    std::unique_ptr<Sshd> sshd;
    std::string phoneLine;
    std::string identity; // what lets this computer log in
};

TEST_F(FaultInjectionTest, APhoneThatStopsOrSendsACorruptLineAtEveryStep)
{
    const std::string notConfirmed = "The iPhone or iPad didn't confirm; it may need pairing again. It stays in Paired Devices.";
    const std::string didNotFinish = "Pairing didn't finish. Start pairing again.";
    // An unclaimed connection that fails costs the session nothing: it is still listening, and the test
    // then cancels it.
    const std::string stillListening = "Pairing cancelled.";
    const Case cases[] = {
        {"connects and closes", {0}, true, stillListening, {}},
        {"stops after its hello", {1}, true, didNotFinish, {}},
        {"stops after its reveal", {2}, true, didNotFinish, {}},
        {"stops after its request, before approval", {3}, false, "The other device stopped pairing. Nothing was set up.", {}},
        {"stops after the response, without acknowledging", {3, false, true}, true, std::nullopt, notConfirmed},
        {"goes all the way", {4}, true, std::nullopt, std::nullopt},
        {"corrupt hello", {1, true}, true, stillListening, {}},
        {"corrupt reveal", {2, true}, true, didNotFinish, {}},
        {"corrupt request", {3, true}, true, didNotFinish, {}},
        {"corrupt acknowledgement", {4, true}, true, std::nullopt, notConfirmed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        forgetSession(); // the last case's, which has finished
        std::ofstream(sshd->login().home / ".ssh/authorized_keys", std::ios::trunc) << identity; // not the phone's key
        TestSupport::TempDir devices;
        const auto link = startSession({.approveOnRequest = c.approve,
                                        .config = PairConfig{{TestSupport::plainEntry(*sshd)}},
                                        .devices = devices.path()});

        {
            LoopbackDevice device(link.port, session->code());
            play(device, c.phone, Pairing::Request(deviceName, phoneLine));
            if (c.failure == stillListening) {
                // The session closes the failed connection and carries on.
                device.socket().shutdownWrite();
                EXPECT_TRUE(device.socket().readToEnd());
                session->cancel();
            }
        }
        const auto outcome = outcomes.pop(20.0);
        ASSERT_TRUE(outcome) << "no outcome";
        if (c.failure) {
            ASSERT_FALSE(outcome->has_value());
            EXPECT_EQ(outcome->error(), *c.failure);
            EXPECT_EQ(Sshd::authorizedKeys(sshd->login()), identity) << "a key was installed";
            EXPECT_FALSE(std::filesystem::exists(devices / (std::string(goodTag) + ".pub"))) << "the device was recorded";
        } else {
            ASSERT_TRUE(outcome->has_value()) << outcome->error();
            ASSERT_EQ(outcome->value().servers.size(), 1u);
            EXPECT_EQ(outcome->value().servers[0].name, "Build box");
            EXPECT_EQ(outcome->value().unconfirmed, c.unconfirmed);
            EXPECT_EQ(Sshd::authorizedKeys(sshd->login()), identity + phoneLine + "\n");
            EXPECT_TRUE(std::filesystem::exists(devices / (std::string(goodTag) + ".pub")));
            std::string last;
            while (const auto line = logs.pop(0)) last = *line;
            EXPECT_EQ(last, "✓ Build box: key added for " + sshd->login().name);
        }
        EXPECT_FALSE(outcomes.pop(0)) << "a second outcome";
    }
}

} // namespace
