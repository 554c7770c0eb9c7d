// tarnwick-pair-app: the desktop app. One model behind a tray icon and one window; a second start
// brings the running app's window forward.
#include "model/PairModel.hpp"
#include "ui/AppShell.hpp"
#include "ui/PairWindow.hpp"
#include "ui/QtMainQueue.hpp"
#include "ui/QtSystem.hpp"
#include "ui/SingleInstance.hpp"
#include "ui/WindowActivation.hpp"

#include <QApplication>
#include <QCommandLineParser>
#include <QSystemTrayIcon>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

std::optional<std::string> linkHostOption(const QApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Pairs a phone with your SSH servers."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption host(QStringLiteral("host"),
                                  QStringLiteral("Address the phone connects to (default: this computer's address on its default route)."),
                                  QStringLiteral("ADDRESS"));
    parser.addOption(host);
    parser.process(app);
    if (!parser.isSet(host)) return std::nullopt;
    return parser.value(host).toStdString();
}

int run(QApplication& app, const ActivationRequest& launch)
{
    const auto system = std::make_shared<QtSystem>(linkHostOption(app));
    SingleInstance instance(SingleInstance::socketName(QString::fromStdString(system->configFile().string())));
    if (instance.askRunningToShow(launch)) return 0;
    instance.listen();

    const auto model = PairModel::create(std::make_shared<QtMainQueue>(&app), system);
    const bool useTray = QSystemTrayIcon::isSystemTrayAvailable();
    AppShell shell(model, useTray);
    QObject::connect(&instance, &SingleInstance::showRequested, &shell, [&shell](const ActivationRequest& request) {
        prepareActivation(shell.window(), request);
        shell.showWindow();
    });
    if (!useTray) shell.showWindow();
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    // Before QApplication: its X11 plugin takes the startup id out of the environment.
    const ActivationRequest launch = ActivationRequest::fromEnvironment();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnwick Pair"));
    QApplication::setApplicationVersion(QStringLiteral(TARNWICK_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("tarnwick-pair"));
    const int status = run(app, launch);
    // A pairing or a device removal still running simply ends with the process: leaving without static
    // destruction keeps their threads from posting into an application that is gone.
    std::fflush(nullptr);
    std::quick_exit(status);
}
