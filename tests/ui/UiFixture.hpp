#pragma once

// The real model behind the window, brought into each phase the real way: a pairing session on
// 127.0.0.1 whose server setup the test holds and releases, and a phone running the real exchange
// (tests/support/model). The GUI thread is the model's main queue, so tests wait with waitFor.

#include "model/PairModel.hpp"
#include "platform/qr/QrCode.hpp"
#include "support/TempDir.hpp"
#include "support/model/ScanningPhone.hpp"
#include "support/model/TestSystem.hpp"
#include "ui/QtSystem.hpp"

#include <QPalette>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace UiTest {

using Phone = TestSupport::ScanningPhone;
inline const std::string phoneName = "Anna's iPhone";  // ScanningPhone's default device
inline const std::string phoneTag = "tarnwick-abcd1234"; // and its key's tag

struct OwnDirectory {
    TestSupport::TempDir directory;
};

// The test computer in a directory of its own, logged in as alice, with the desktop's clipboard. The
// stand-in setup waits for releaseSetup(), so the working screen stays until the test lets it go.
class UiSystem : private OwnDirectory, public TestSupport::TestSystem {
public:
    UiSystem();
    ~UiSystem() override;

    void copyText(const std::string& text) override;

    // Files the model reads at creation and on reload.
    void writeServers(const std::vector<PairEntry>& servers);
    void writeSshConfig(const std::string& text);
    void addDeviceFile(const std::string& tag);

private:
    QtSystem desktop_;
};

// A dark desktop palette as a KDE dark colour scheme sets it: light text, dark window, a light blue
// highlight with white text on it.
QPalette darkPalette();

// The widget as it is on screen, in 8-bit gray.
Platform::GrayImage grabGray(QWidget* widget);

// Waits, running the GUI thread's events, until `condition` holds; false after `seconds`.
bool waitFor(const std::function<bool()>& condition, double seconds = 10.0);

// The model over the system's files, with the GUI thread as its main queue.
std::shared_ptr<PairModel> createModel(const std::shared_ptr<UiSystem>& system);
// Ends a running pairing, its held setup released first; false when the session did not end.
bool endPairing(UiSystem& system, PairModel& model);

template <typename Phase>
bool waitForPhase(const PairModel& model, double seconds = 10.0)
{
    return waitFor([&model] { return std::holds_alternative<Phase>(model.phase()); }, seconds);
}

// The first widget of type T under `root`, visible within it, for which `matches` holds; null if none.
template <typename T, typename Predicate>
T* firstVisible(QWidget* root, Predicate matches)
{
    for (T* widget : root->findChildren<T*>()) {
        if (matches(widget) && widget->isVisibleTo(root)) return widget;
    }
    return nullptr;
}

// The widget of type T under `root`, visible within it, whose accessible name is `name`; null if none.
template <typename T>
T* named(QWidget* root, const QString& name)
{
    return firstVisible<T>(root, [&](T* widget) { return widget->accessibleName() == name; });
}

// What a screen reader reaches under `root` and could only call "image" or "label": each visible
// picture, text or button on the accessibility tree without a name, as "Role (ClassName)".
std::vector<std::string> unnamedForScreenReader(QWidget* root);

// The first widget of type T under `root`, visible within it, showing `text`.
template <typename T>
T* showing(QWidget* root, const QString& text)
{
    return firstVisible<T>(root, [&](T* widget) { return widget->text() == text; });
}

} // namespace UiTest
