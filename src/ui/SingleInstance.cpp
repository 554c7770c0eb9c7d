/*
 * Uses a bound socket name as the sign that an app is running. askRunningToShow() connects to that
 * name and sends no data; on the listening side, the notifier wakes acceptWaiting(), which turns
 * each connection from the same account into showRequested(). Both sides build the address with
 * abstractAddress(), so equal names meet at the same socket.
 */
#include "ui/SingleInstance.hpp"

#include <QCryptographicHash>
#include <QSocketNotifier>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

struct Address {
    sockaddr_un address{};
    socklen_t length = 0;
};

// A leading NUL byte puts the name in the abstract namespace: nothing on disk that could go stale.
Address abstractAddress(const QByteArray& name)
{
    Address result;
    result.address.sun_family = AF_UNIX;
    const auto size = std::min<std::size_t>(static_cast<std::size_t>(name.size()), sizeof result.address.sun_path - 1);
    std::memcpy(result.address.sun_path + 1, name.constData(), size);
    // Abstract names end where the length says, not at a NUL, so the length covers just the family
    // field, the leading NUL and the name: 2 + 1 + 10 = 13 for a name of 10 bytes. Passing the
    // full structure size would make the padding part of the name.
    result.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
    return result;
}

// Abstract sockets carry no file permissions, so the account is checked on every connection.
bool peerIsThisAccount(int fd)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    // A failed query counts as another account.
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == getuid();
}

} // namespace

QByteArray SingleInstance::socketName(const QString& configFile)
{
    const QByteArray digest = QCryptographicHash::hash(configFile.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return "tarnwick-pair-" + QByteArray::number(getuid()) + "-" + digest;
}

SingleInstance::SingleInstance(QByteArray name, QObject* parent) : QObject(parent), name_(std::move(name)) {}

bool SingleInstance::askRunningToShow()
{
    // Connecting is the whole request.
    const Platform::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const Address address = abstractAddress(name_);
    return socket && ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address.address), address.length) == 0 &&
           peerIsThisAccount(socket.get());
}

bool SingleInstance::listen()
{
    Platform::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const Address address = abstractAddress(name_);
    if (!socket || ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address.address), address.length) != 0 ||
        ::listen(socket.get(), 8) != 0)
        return false;
    listener_ = std::move(socket);
    notifier_ = new QSocketNotifier(listener_.get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SingleInstance::acceptWaiting);
    return true;
}

void SingleInstance::acceptWaiting()
{
    // One wake-up may stand for several connections, so this accepts until none is left. The
    // listener is non-blocking, which makes the last accept4() fail instead of stopping the GUI
    // thread.
    while (true) {
        const Platform::FileDescriptor connection(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection) return;
        if (peerIsThisAccount(connection.get())) Q_EMIT showRequested();
    }
}
