// tarnwick-pair-app: the desktop app. One model behind a tray icon and one window; a second start
// brings the running app's window forward. Started by ssh as its askpass program, it asks ssh's one
// question in a dialog instead.
#include "model/PairModel.hpp"
#include "platform/language/Language.hpp"
#include "ui/AppShell.hpp"
#include "ui/QtMainQueue.hpp"
#include "ui/QtSystem.hpp"
#include "ui/askpass/AskpassMode.hpp"
#include "ui/desktop/SingleInstance.hpp"
#include "ui/desktop/TrayWatcher.hpp"
#include "ui/look/AppIdentity.hpp"
#include "ui/look/QtLanguage.hpp"
#include "ui/window/PairWindow.hpp"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

struct Options {
    std::optional<std::string> linkHost;
    bool background = false;
};

Options options(const QApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromStdString(i18n("Pairs a phone with your SSH servers.")));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption host(QStringLiteral("host"),
                                  QString::fromStdString(i18n("Address the phone connects to (default: this computer's "
                                                              "address on its default route).")),
                                  QStringLiteral("ADDRESS"));
    parser.addOption(host);
    const QCommandLineOption background(QStringLiteral("background"),
                                        QString::fromStdString(i18n("Start without the window, as at login; it shows when no "
                                                                    "system tray has come within 10 seconds.")));
    parser.addOption(background);
    parser.process(app);
    Options result;
    if (parser.isSet(host)) result.linkHost = parser.value(host).toStdString();
    result.background = parser.isSet(background);
    return result;
}

int run(QApplication& app, const ActivationRequest& launch)
{
    const Options given = options(app);
    const auto system = std::make_shared<QtSystem>(given.linkHost);
    SingleInstance instance(SingleInstance::socketName(QString::fromStdString(system->configFile().string())));
    // A start at login while the app already runs leaves it as it is; any other start brings its window
    // forward.
    if (given.background) {
        if (!instance.listen()) return 0;
    } else {
        if (instance.askRunningToShow(launch)) return 0;
        instance.listen();
    }

    const auto model = PairModel::create(std::make_shared<QtMainQueue>(&app), system);
    AppShell shell(model);
    const TrayWatcher trays;
    shell.useTray(trays.present());
    QObject::connect(&trays, &TrayWatcher::changed, &shell, [&shell, &trays] { shell.useTray(trays.present()); });
    QObject::connect(&instance, &SingleInstance::showRequested, &shell, &AppShell::showWindowFor);
    shell.start(given.background, launch);
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    Language::setUp();
    if (AskpassMode::requested()) return AskpassMode::run(argc, argv);
    // Before QApplication: its X11 plugin takes the startup id out of the environment.
    const ActivationRequest launch = ActivationRequest::fromEnvironment();
    QApplication app(argc, argv);
    followUsersLanguage();
    identifyApplication();
    QApplication::setApplicationVersion(QStringLiteral(TARNWICK_VERSION));
    const int status = run(app, launch);
    // A pairing or a device removal still running simply ends with the process: leaving without static
    // destruction keeps their threads from posting into an application that is gone.
    std::fflush(nullptr);
    std::quick_exit(status);
}
