#pragma once

#include "model/PairModel.hpp"
#include "ui/desktop/DesktopNotice.hpp"

#include <QIcon>
#include <QObject>
#include <QTimer>

#include <memory>

class PairWindow;
class QAction;
class QMenu;
class QSystemTrayIcon;
struct ActivationRequest;

// What the app puts on the desktop around the one model: the tray icon with its menu while the desktop
// has a tray, and the window, whose menu bar carries the same menu while it has none. Without a tray
// the window is the way in: closing it quits.
class AppShell : public QObject {
    Q_OBJECT
public:
    // How long a start in the background, or an app whose tray went away, waits for a tray before it
    // shows the window.
    static constexpr int trayWaitMs = 10'000;

    explicit AppShell(std::shared_ptr<PairModel> model);
    ~AppShell() override;

    PairWindow& window();
    // The menu's entries: the tray icon's menu while there is one, else the window's menu bar menu.
    QMenu& menu();
    QSystemTrayIcon* trayIcon() const { return tray_; }

    // Follows the desktop's tray: a fresh icon whenever a tray is there (a restarted panel needs it
    // anew), none while there is none. A tray that goes away leaves the window closed for trayWaitMs
    // (a restarting panel comes back), then shows it.
    void useTray(bool present);
    // A start in the background: no window, unless no tray has come within trayWaitMs.
    void waitForTray();
    // The app's first start: from a launcher the window shows, tray or not, with the focus that the
    // launch's proof of a user's action lets it have; at login (`background`) only the tray icon.
    void start(bool background, const ActivationRequest& launch);

public Q_SLOTS:
    void showWindow();
    // The window forward for a request the user made elsewhere (a later start, a click on the
    // notification), with that request's proof of the user's action.
    void showWindowFor(const ActivationRequest& request);

private:
    void fillMenu(QMenu& menu);
    void addTrayIcon();
    void switchStartAtLogin(bool on);
    void showStartAtLogin();
    void phaseChanged();
    QString toolTip() const;

    std::shared_ptr<PairModel> model_;
    QAction* pairAction_;
    QAction* reloadAction_;
    QAction* startAtLoginAction_;
    QAction* quitAction_;
    const QIcon icon_;
    std::unique_ptr<PairWindow> window_;
    QMenu* windowMenu_ = nullptr;
    std::unique_ptr<QMenu> trayMenu_;
    QSystemTrayIcon* tray_ = nullptr;
    QTimer trayWait_;
    DesktopNotice notice_;
    PairModel::ObserverId observer_ = 0;
};
