#pragma once

#include <QObject>

#include <memory>

class PairModel;
class PairWindow;
class QAction;
class QMenu;
class QSystemTrayIcon;

// What the app puts on the desktop around the one model: the tray icon with its menu and the window.
// Where the desktop has no tray, the window opens at once and carries the menu itself.
class AppShell : public QObject {
    Q_OBJECT
public:
    AppShell(std::shared_ptr<PairModel> model, bool useTray);
    ~AppShell() override;

    PairWindow& window() { return *window_; }

public slots:
    void showWindow();

private:
    QMenu* makeMenu(QWidget* parent);

    std::shared_ptr<PairModel> model_;
    QAction* pairAction_;
    QAction* reloadAction_;
    QAction* quitAction_;
    QSystemTrayIcon* tray_ = nullptr;
    std::unique_ptr<QMenu> trayMenu_;
    std::unique_ptr<PairWindow> window_;
};
