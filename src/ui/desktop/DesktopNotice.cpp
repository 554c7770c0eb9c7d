/*
 * Shows a notice through asynchronous D-Bus calls and turns a click on it into a signal with an
 * activation request. The constructor subscribes to the service's signals and asks for the
 * server's name, which decides whether later notices carry an action. The id in the reply to
 * Notify ties the parts together: it names the notice to replace or close, and signals for other
 * ids are ignored. As a notice can be closed before that reply comes, the wish to show it is kept
 * apart from the id.
 */
#include "ui/desktop/DesktopNotice.hpp"

#include "platform/language/Language.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString defaultAction = QStringLiteral("default");

QDBusMessage serviceCall(const QString& method)
{
    return QDBusMessage::createMethodCall(service, path, service, method);
}

} // namespace

DesktopNotice::DesktopNotice(QObject* parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The slots are found by these strings at run time: if a slot's name or parameters change
    // without them, the build still passes but clicks go unheard.
    bus.connect(service, path, service, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint,QString)));
    bus.connect(service, path, service, QStringLiteral("ActivationToken"), this, SLOT(activationTokenGiven(uint,QString)));
    askServerName();
}

bool DesktopNotice::opensTheAppItself(const QString& serverName)
{
    return serverName == QLatin1String("gnome-shell");
}

// Asked once, long before a phone asks for approval; until the answer comes a notice has the action.
void DesktopNotice::askServerName()
{
    auto* call = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(serviceCall(QStringLiteral("GetServerInformation"))),
                                             this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answered) {
        answered->deleteLater();
        const QDBusPendingReply<QString, QString, QString, QString> reply = *answered;
        if (!reply.isError()) withAction_ = !opensTheAppItself(reply.argumentAt<0>());
    });
}

DesktopNotice::~DesktopNotice()
{
    close();
}

void DesktopNotice::show(const QString& summary, const QString& body)
{
    QDBusMessage notify = serviceCall(QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("tarnwick-pair")}};
    // TRANSLATORS: the notification's button that brings the app's window forward.
    const QString showLabel = QString::fromStdString(i18nc("shows the app's window", "Show"));
    const QStringList actions = withAction_ ? QStringList{defaultAction, showLabel} : QStringList();
    // Passing the last id makes the service replace that notice; 0 asks for a new one. The closing
    // -1 leaves the time on screen to the server.
    notify << QStringLiteral("Tarnwick Pair") << shown_ << QStringLiteral("tarnwick-pair") << summary << body << actions << hints
           << -1;
    wanted_ = true;
    token_.clear();
    auto* call = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(notify), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answered) {
        answered->deleteLater();
        const QDBusPendingReply<unsigned> reply = *answered;
        if (reply.isError()) return; // no notification service
        shown_ = reply.value();
        // close() ran before this id was known and could not name the notice, so it is taken away
        // now.
        if (!wanted_) close();
    });
}

void DesktopNotice::close()
{
    wanted_ = false;
    token_.clear();
    if (shown_ == 0) return;
    QDBusMessage closing = serviceCall(QStringLiteral("CloseNotification"));
    closing << shown_;
    QDBusConnection::sessionBus().send(closing);
    shown_ = 0;
}

// The token comes just before the action it is for.
void DesktopNotice::activationTokenGiven(uint id, const QString& token)
{
    if (id == shown_ && shown_ != 0) token_ = token.toUtf8();
}

void DesktopNotice::actionInvoked(uint id, const QString& action)
{
    if (id != shown_ || shown_ == 0 || action != defaultAction) return;
    const ActivationRequest request = ActivationRequest::fromServiceToken(token_);
    // A token serves one click, so a later click that brings none does not reuse it.
    token_.clear();
    Q_EMIT activated(request);
}
