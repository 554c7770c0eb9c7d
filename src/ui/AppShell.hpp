#pragma once

#include <QIcon>
#include <QObject>

#include <memory>

class PairModel;
class PairWindow;
class QAction;
class QMenu;
class QSystemTrayIcon;

// What the app puts on the desktop around the one model: the tray icon with its menu, and the window.
// Where the desktop has no tray, the window's menu bar carries the menu instead (and the app shows the
// window at start).
class AppShell : public QObject {
    Q_OBJECT
public:
    AppShell(std::shared_ptr<PairModel> model, bool useTray);
    ~AppShell() override;

    PairWindow& window();
    // The four entries, in the tray or in the window's menu bar.
    QMenu& menu() { return *menu_; }

public Q_SLOTS:
    void showWindow();

private:
    void fillMenu();

    std::shared_ptr<PairModel> model_;
    QAction* pairAction_;
    QAction* reloadAction_;
    QAction* quitAction_;
    const QIcon icon_;
    std::unique_ptr<PairWindow> window_;
    std::unique_ptr<QMenu> trayMenu_;
    QMenu* menu_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
};
