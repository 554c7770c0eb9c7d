#include "ui/AppShell.hpp"

#include "model/PairModel.hpp"
#include "ui/AppIcon.hpp"
#include "ui/PairWindow.hpp"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>

AppShell::AppShell(std::shared_ptr<PairModel> model, bool useTray)
    : model_(std::move(model)),
      pairAction_(new QAction(QStringLiteral("Pair iPhone Or iPad…"), this)),
      reloadAction_(new QAction(QStringLiteral("Reload Server List"), this)),
      quitAction_(new QAction(QStringLiteral("Quit Tarnwick Pair"), this))
{
    quitAction_->setShortcut(QKeySequence::Quit);
    quitAction_->setShortcutContext(Qt::ApplicationShortcut);
    connect(pairAction_, &QAction::triggered, this, &AppShell::showWindow);
    connect(reloadAction_, &QAction::triggered, this, [this] { model_->reload(); });
    connect(quitAction_, &QAction::triggered, qApp, &QApplication::quit);

    QApplication::setQuitOnLastWindowClosed(!useTray);
    if (useTray) {
        trayMenu_.reset(makeMenu(nullptr));
        tray_ = new QSystemTrayIcon(appIcon(), this);
        tray_->setToolTip(QStringLiteral("Tarnwick Pair"));
        tray_->setContextMenu(trayMenu_.get());
        tray_->show();
        window_ = std::make_unique<PairWindow>(model_, false);
    } else {
        window_ = std::make_unique<PairWindow>(model_, true);
        window_->menuBar()->addMenu(makeMenu(window_.get()));
    }
    window_->setWindowIcon(appIcon());
    // Ctrl+Q quits while the window has the focus, also when the menu lives in the tray.
    window_->addAction(quitAction_);
}

AppShell::~AppShell() = default;

void AppShell::showWindow()
{
    window_->bringForward();
}

QMenu* AppShell::makeMenu(QWidget* parent)
{
    auto* menu = new QMenu(QStringLiteral("Tarnwick Pair"), parent);
    menu->addAction(pairAction_);
    menu->addAction(reloadAction_);
    menu->addSeparator();
    menu->addAction(quitAction_);
    return menu;
}
