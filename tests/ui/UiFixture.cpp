#include "ui/UiFixture.hpp"

#include "setup/ConfigFile.hpp"
#include "support/Sshd.hpp"

#include <QTest>

#include <stdexcept>

namespace UiTest {

std::string phoneKey()
{
    static const std::string key = [] {
        TestSupport::TempDir dir;
        const auto file = dir / "phone";
        std::string output;
        if (TestSupport::runProgram({"/usr/bin/ssh-keygen", "-q", "-t", "ecdsa", "-b", "256", "-N", "", "-C", phoneTag,
                                     "-f", file.string()},
                                    &output) != 0)
            throw std::runtime_error("ssh-keygen failed: " + output);
        std::string line = dir.read("phone.pub");
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        return line;
    }();
    return key;
}

UiSystem::UiSystem() = default;

UiSystem::~UiSystem()
{
    // A session still setting up must not wait on a gate that nobody opens any more.
    for (int i = 0; i < 4; ++i) gate_.push(true);
}

void UiSystem::adjust(PairingSession::Settings& settings)
{
    settings.junkSeconds = 5;
    settings.expirySeconds = 60;
    settings.ackSeconds = 5;
    settings.work = [this](const Pairing::Request&) {
        gate_.pop(60);
        return Servers{Pairing::Server{.name = "web1", .hosts = {"127.0.0.1"}, .username = "alice"}};
    };
}

void UiSystem::writeServers(const std::vector<PairEntry>& servers)
{
    PairKit::saveConfig(PairConfig{servers}, configFile());
}

void UiSystem::writeSshConfig(const std::string& text)
{
    dir_.write("ssh_config", text);
}

void UiSystem::addDeviceFile(const std::string& tag)
{
    dir_.write(std::filesystem::path("devices") / (tag + ".pub"), "ecdsa-sha2-nistp256 AAAA " + tag + "\n");
}

Phone::Phone(const std::string& link)
{
    const Pairing::Link parsed = Pairing::Link::parse(link);
    auto confirmation = std::make_shared<Pairing::Confirmation>();
    confirmation->confirm();
    task_ = host_.spawn([this, parsed, confirmation] {
        return Pairing::exchange(parsed, phoneName, phoneKey(), confirmation, 10.0, 5.0,
                                 {.codeReady = [this](std::string code) { codes_.push(std::move(code)); },
                                  .replyReady = {}},
                                 5.0);
    });
}

std::optional<TestSupport::Outcome<Servers>> Phone::outcome(double seconds)
{
    if (!ended_) ended_ = task_.outcome(seconds);
    return ended_;
}

Phone::~Phone()
{
    // Ends the exchange if the test did not wait for it, so the host's queue can be let go.
    if (ended_) return;
    task_.cancel();
    task_.outcome(10.0);
}

bool waitFor(const std::function<bool()>& condition, double seconds)
{
    return QTest::qWaitFor(condition, static_cast<int>(seconds * 1000));
}

} // namespace UiTest
