#include "ui/desktop/DesktopNotice.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace {

QDBusMessage serviceCall(const QString& method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
                                          QStringLiteral("org.freedesktop.Notifications"), method);
}

} // namespace

DesktopNotice::~DesktopNotice()
{
    close();
}

void DesktopNotice::show(const QString& summary, const QString& body)
{
    QDBusMessage notify = serviceCall(QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("tarnwick-pair")}};
    notify << QStringLiteral("Tarnwick Pair") << shown_ << QStringLiteral("tarnwick-pair") << summary << body << QStringList() << hints
           << -1;
    wanted_ = true;
    auto* call = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(notify), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answered) {
        answered->deleteLater();
        const QDBusPendingReply<unsigned> reply = *answered;
        if (reply.isError()) return; // no notification service
        shown_ = reply.value();
        if (!wanted_) close();
    });
}

void DesktopNotice::close()
{
    wanted_ = false;
    if (shown_ == 0) return;
    QDBusMessage closing = serviceCall(QStringLiteral("CloseNotification"));
    closing << shown_;
    QDBusConnection::sessionBus().send(closing);
    shown_ = 0;
}
