#include "ui/desktop/SingleInstance.hpp"

#include <QCryptographicHash>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A later start sends its few bytes at once; one that has not finished by then is not waited for.
constexpr int requestMilliseconds = 2000;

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
    result.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
    return result;
}

// Abstract sockets carry no file permissions, so the account is checked on every connection.
bool peerIsThisAccount(int fd)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == getuid();
}

} // namespace

QByteArray SingleInstance::socketName(const QString& configFile)
{
    const QByteArray digest = QCryptographicHash::hash(configFile.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return "tarnwick-pair-" + QByteArray::number(getuid()) + "-" + digest;
}

SingleInstance::SingleInstance(QByteArray name, QObject* parent) : QObject(parent), name_(std::move(name)) {}

bool SingleInstance::askRunningToShow(const ActivationRequest& request)
{
    const Platform::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const Address address = abstractAddress(name_);
    if (!socket || ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address.address), address.length) != 0 ||
        !peerIsThisAccount(socket.get()))
        return false;
    // The message fits the socket's buffer; closing the sending side marks its end. Should the
    // running app not read it, it still shows its window without the token.
    const QByteArray message = request.encoded();
    [[maybe_unused]] const auto sent =
        ::send(socket.get(), message.constData(), static_cast<std::size_t>(message.size()), MSG_NOSIGNAL);
    ::shutdown(socket.get(), SHUT_WR);
    return true;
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
    while (true) {
        Platform::FileDescriptor connection(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!connection) return;
        if (peerIsThisAccount(connection.get())) readRequest(std::move(connection));
    }
}

// The request ends where the later start closes its side. One that is too long or too slow is dropped
// whole.
void SingleInstance::readRequest(Platform::FileDescriptor connection)
{
    struct Pending {
        Platform::FileDescriptor connection;
        QByteArray message;
    };
    const auto pending = std::make_shared<Pending>(std::move(connection), QByteArray());
    auto* notifier = new QSocketNotifier(pending->connection.get(), QSocketNotifier::Read, this);
    // The notifier's slot holds `pending`: deleting the notifier closes the connection.
    const auto drop = [notifier] {
        notifier->setEnabled(false);
        notifier->deleteLater();
    };
    connect(notifier, &QSocketNotifier::activated, this, [this, pending, drop] {
        char chunk[512];
        while (true) {
            const ssize_t got = ::recv(pending->connection.get(), chunk, sizeof chunk, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            if (got > 0 && pending->message.size() + got <= ActivationRequest::maxMessageBytes) {
                pending->message.append(chunk, got);
                continue;
            }
            drop();
            if (got == 0) Q_EMIT showRequested(ActivationRequest::parse(pending->message));
            return;
        }
    });
    QTimer::singleShot(requestMilliseconds, notifier, drop);
}
