#include "ui/SingleInstance.hpp"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace {

constexpr int connectMilliseconds = 1000;

} // namespace

QString SingleInstance::socketName(const QString& configFile)
{
    const QByteArray digest = QCryptographicHash::hash(configFile.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("tarnwick-pair-%1-%2").arg(getuid()).arg(QString::fromLatin1(digest));
}

SingleInstance::SingleInstance(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {}

bool SingleInstance::askRunningToShow()
{
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(connectMilliseconds)) return false;
    // Connecting is the whole request.
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen()
{
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Nobody answered askRunningToShow, so a socket file left by a crashed app is stale.
    QLocalServer::removeServer(name_);
    if (!server_->listen(name_)) return false;
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            socket->disconnectFromServer();
            socket->deleteLater();
            emit showRequested();
        }
    });
    return true;
}
