#pragma once

// The real model behind the window, brought into each phase the real way: a pairing session on
// 127.0.0.1 with the server setup replaced by a stand-in the test can hold, and a scanning phone running
// the real exchange. The GUI thread is the model's main queue, so tests wait with QTest::qWaitFor.

#include "connections/Exchange.hpp"
#include "model/PairModel.hpp"
#include "support/Tasks.hpp"
#include "support/TempDir.hpp"
#include "support/Waiting.hpp"
#include "ui/QtSystem.hpp"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace UiTest {

using Servers = std::vector<Pairing::Server>;

inline const std::string phoneName = "Anna's iPhone";
inline const std::string phoneTag = "tarnwick-abcd1234";
// A real P-256 public key tagged phoneTag.
std::string phoneKey();

// This computer for the tests: 127.0.0.1, files in a temporary directory, the desktop clipboard, and
// a server setup that waits until the test lets it finish.
class UiSystem : public PairSystem {
public:
    UiSystem();
    ~UiSystem() override;

    std::optional<std::string> lanAddress() override { return "127.0.0.1"; }
    std::optional<Platform::Firewall> firewall() override { return firewall_; }
    std::optional<std::string> computerName() override { return "Test Computer"; }
    std::string loginName() override { return "alice"; }
    void copyText(const std::string& text) override { clipboard_.copyText(text); }
    std::filesystem::path configFile() override { return dir_ / "pair.json"; }
    std::filesystem::path devicesDirectory() override { return dir_ / "devices"; }
    std::filesystem::path sshConfigFile() override { return dir_ / "ssh_config"; }
    void adjust(PairingSession::Settings& settings) override;

    // Files the model reads at creation and on reload.
    void writeServers(const std::vector<PairEntry>& servers);
    void writeSshConfig(const std::string& text);
    void addDeviceFile(const std::string& tag);

    void setFirewall(std::optional<Platform::Firewall> firewall) { firewall_ = firewall; }
    // Lets the stand-in setup of one pairing return (before or after it started); it hands the phone
    // one server.
    void finishSetup() { gate_.push(true); }

private:
    TestSupport::TempDir dir_;
    QtSystem clipboard_;
    std::optional<Platform::Firewall> firewall_;
    TestSupport::Mailbox<bool> gate_;
};

// The scanning side: runs the real exchange against the link, its own user's confirmation given up
// front. It reports the matching code it derived and how the exchange ended.
class Phone {
public:
    explicit Phone(const std::string& link);
    ~Phone();

    std::optional<std::string> matchingCode(double seconds = 10.0) { return codes_.pop(seconds); }
    // The servers received, or the failure's text.
    std::optional<TestSupport::Outcome<Servers>> outcome(double seconds = 10.0);

private:
    TestSupport::TaskHost host_{"test-phone"};
    TestSupport::Mailbox<std::string> codes_;
    TestSupport::Task<Servers> task_;
    std::optional<TestSupport::Outcome<Servers>> ended_;
};

// Waits, running the GUI thread's events, until `condition` holds; false after `seconds`.
bool waitFor(const std::function<bool()>& condition, double seconds = 10.0);

// The visible widget of type T under `root` whose accessible name is `name`; null when none.
template <typename T>
T* named(QWidget* root, const QString& name)
{
    for (T* widget : root->findChildren<T*>()) {
        if (widget->accessibleName() == name && widget->isVisibleTo(root)) return widget;
    }
    return nullptr;
}

// The first visible widget of type T under `root` showing `text`.
template <typename T>
T* showing(QWidget* root, const QString& text)
{
    for (T* widget : root->findChildren<T*>()) {
        if (widget->text() == text && widget->isVisibleTo(root)) return widget;
    }
    return nullptr;
}

} // namespace UiTest
