#include "ui/AppShell.hpp"

#include "model/PairModel.hpp"
#include "ui/AppIcon.hpp"
#include "ui/PairWindow.hpp"
#include "ui/WindowActivation.hpp"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>

AppShell::AppShell(std::shared_ptr<PairModel> model, bool useTray)
    : model_(std::move(model)),
      pairAction_(new QAction(QStringLiteral("Pair iPhone Or iPad…"), this)),
      reloadAction_(new QAction(QStringLiteral("Reload Server List"), this)),
      quitAction_(new QAction(QStringLiteral("Quit Tarnwick Pair"), this)),
      icon_(appIcon())
{
    // Not QKeySequence::Quit: some platform themes bind nothing to it. (Ctrl is Command on a Mac.)
    quitAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Also while the add-server sheet or the alert has the focus.
    quitAction_->setShortcutContext(Qt::ApplicationShortcut);
    connect(pairAction_, &QAction::triggered, this, &AppShell::showWindow);
    connect(reloadAction_, &QAction::triggered, this, [this] { model_->reload(); });
    connect(quitAction_, &QAction::triggered, qApp, &QApplication::quit, Qt::QueuedConnection);

    // With a tray icon, closing the window only hides it; without one nothing else would be left.
    QApplication::setQuitOnLastWindowClosed(!useTray);
    if (useTray) {
        trayMenu_ = std::make_unique<QMenu>(QStringLiteral("Tarnwick Pair"));
        menu_ = trayMenu_.get();
        tray_ = new QSystemTrayIcon(icon_, this);
        tray_->setToolTip(QStringLiteral("Tarnwick Pair"));
        tray_->setContextMenu(menu_);
        // A plain click opens the menu as well, as a menu bar item does; trays differ in what they do.
        connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) menu_->popup(QCursor::pos());
        });
        tray_->show();
    } else {
        menu_ = window().menuBar()->addMenu(QStringLiteral("Tarnwick Pair"));
    }
    fillMenu();
}

AppShell::~AppShell() = default;

// With a tray the window is built when first opened, so a start puts only the icon on the desktop.
PairWindow& AppShell::window()
{
    if (!window_) {
        window_ = std::make_unique<PairWindow>(model_);
        window_->setWindowIcon(icon_);
        nameWindowAfterLauncherEntry(*window_);
        // Ctrl+Q quits while the window has the focus, also when the menu lives in the tray.
        window_->addAction(quitAction_);
    }
    return *window_;
}

void AppShell::showWindow()
{
    window().bringForward();
}

void AppShell::fillMenu()
{
    menu_->addAction(pairAction_);
    menu_->addAction(reloadAction_);
    menu_->addSeparator();
    menu_->addAction(quitAction_);
}
