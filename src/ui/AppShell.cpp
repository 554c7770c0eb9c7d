#include "ui/AppShell.hpp"

#include "platform/language/Language.hpp"
#include "ui/desktop/Autostart.hpp"
#include "ui/desktop/WindowActivation.hpp"
#include "ui/look/AppIcon.hpp"
#include "ui/look/Widgets.hpp"
#include "ui/window/PairWindow.hpp"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSystemTrayIcon>

#include <variant>

using Look::qs;

AppShell::AppShell(std::shared_ptr<PairModel> model)
    : model_(std::move(model)),
      pairAction_(new QAction(qs(i18n("Pair iPhone Or iPad…")), this)),
      reloadAction_(new QAction(qs(i18n("Reload Server List")), this)),
      startAtLoginAction_(new QAction(qs(i18n("Start at Login")), this)),
      quitAction_(new QAction(qs(i18n("Quit Tarnwick Pair")), this)),
      icon_(appIcon())
{
    // Not QKeySequence::Quit: some platform themes bind nothing to it.
    quitAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Also while the add-server sheet or the alert has the focus.
    quitAction_->setShortcutContext(Qt::ApplicationShortcut);
    startAtLoginAction_->setCheckable(true);
    showStartAtLogin();
    connect(pairAction_, &QAction::triggered, this, &AppShell::showWindow);
    connect(reloadAction_, &QAction::triggered, this, [this] { model_->reload(); });
    connect(startAtLoginAction_, &QAction::triggered, this, &AppShell::switchStartAtLogin);
    connect(quitAction_, &QAction::triggered, qApp, &QApplication::quit, Qt::QueuedConnection);

    trayWait_.setSingleShot(true);
    trayWait_.setInterval(trayWaitMs);
    connect(&trayWait_, &QTimer::timeout, this, &AppShell::showWindow);
    connect(&notice_, &DesktopNotice::activated, this, &AppShell::showWindowFor);
    observer_ = model_->observe([this](PairModel::Field field) {
        if (field == PairModel::Field::phase) phaseChanged();
    });
    QApplication::setQuitOnLastWindowClosed(true);
}

AppShell::~AppShell()
{
    model_->unobserve(observer_);
}

// The window is built when first opened, so a start at login with a tray puts only the icon on the
// desktop.
PairWindow& AppShell::window()
{
    if (!window_) {
        window_ = std::make_unique<PairWindow>(model_);
        window_->setWindowIcon(icon_);
        nameWindowAfterLauncherEntry(*window_);
        // Ctrl+Q quits while the window has the focus, also when the menu lives in the tray.
        window_->addAction(quitAction_);
        windowMenu_ = window_->menuBar()->addMenu(QStringLiteral("Tarnwick Pair"));
        fillMenu(*windowMenu_);
        window_->menuBar()->setVisible(tray_ == nullptr);
    }
    return *window_;
}

QMenu& AppShell::menu()
{
    if (trayMenu_) return *trayMenu_;
    window();
    return *windowMenu_;
}

void AppShell::useTray(bool present)
{
    delete tray_;
    tray_ = nullptr;
    trayMenu_.reset();
    if (present) {
        trayWait_.stop();
        addTrayIcon();
    } else if (!window_ || !window_->isVisible()) {
        waitForTray();
    }
    // With a tray icon, closing the window only hides it; without one nothing else would be left.
    QApplication::setQuitOnLastWindowClosed(!present);
    if (window_) window_->menuBar()->setVisible(!present);
}

void AppShell::waitForTray()
{
    if (!tray_) trayWait_.start();
}

// Only here does the app ask Qt about the tray: Qt keeps its first answer for good.
void AppShell::addTrayIcon()
{
    trayMenu_ = std::make_unique<QMenu>(QStringLiteral("Tarnwick Pair"));
    fillMenu(*trayMenu_);
    tray_ = new QSystemTrayIcon(icon_, this);
    tray_->setToolTip(toolTip());
    tray_->setContextMenu(trayMenu_.get());
    // A plain click opens the menu as well, as a menu bar item does; trays differ in what they do.
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) trayMenu_->popup(QCursor::pos());
    });
    tray_->show();
}

void AppShell::start(bool background, const ActivationRequest& launch)
{
    if (background) waitForTray();
    else showWindowFor(launch);
}

void AppShell::showWindow()
{
    trayWait_.stop();
    window().bringForward();
}

void AppShell::showWindowFor(const ActivationRequest& request)
{
    prepareActivation(window(), request);
    showWindow();
}

void AppShell::fillMenu(QMenu& menu)
{
    menu.addAction(pairAction_);
    menu.addAction(reloadAction_);
    menu.addAction(startAtLoginAction_);
    menu.addSeparator();
    menu.addAction(quitAction_);
    connect(&menu, &QMenu::aboutToShow, this, &AppShell::showStartAtLogin);
}

void AppShell::switchStartAtLogin(bool on)
{
    const auto file = Autostart::entryFile();
    try {
        if (on) Autostart::turnOn(file, QCoreApplication::applicationFilePath().toStdString());
        else Autostart::turnOff(file);
    } catch (const std::exception& error) {
        QMessageBox::warning(nullptr, qs(i18n("Start at Login")), QString::fromStdString(error.what()));
    }
    showStartAtLogin();
}

// The tick shows the file as it is, also after another program changed it.
void AppShell::showStartAtLogin()
{
    startAtLoginAction_->setChecked(Autostart::isOn(Autostart::entryFile()));
}

// A phone waiting for approval while the user looks elsewhere: the window comes forward with the
// matching code, and the desktop says which device asks.
void AppShell::phaseChanged()
{
    if (tray_) tray_->setToolTip(toolTip());
    const auto* asking = std::get_if<PairModel::Confirming>(&model_->phase());
    if (!asking) {
        notice_.close();
        return;
    }
    if (window_ && window_->isInFront()) return;
    showWindow();
    // TRANSLATORS: a desktop notification's title; {device} is the name of the phone or tablet asking.
    notice_.show(qs(i18n("Pairing request from “{device}”", {{"device", asking->device}})),
                 qs(i18n("Compare the matching code in the Tarnwick Pair window with the one on the device.")));
}

QString AppShell::toolTip() const
{
    if (const auto* asking = std::get_if<PairModel::Confirming>(&model_->phase()))
        // TRANSLATORS: the tray icon's tooltip; {device} is the name of the phone or tablet asking.
        return qs(i18n("Tarnwick Pair: a pairing with “{device}” is waiting for approval", {{"device", asking->device}}));
    return QStringLiteral("Tarnwick Pair");
}
