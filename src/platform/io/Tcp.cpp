/*
 * Runs callback-style TCP connections and a listener on a SerialQueue's event loop. Both begin in
 * setup and move to ready, failed or cancelled; completions that arrive late check the state
 * before acting on it. Sends and one receive may be asked for before a connection is ready, and
 * becomeReady sets them going. Pending operations capture a shared_ptr to their object, which
 * keeps it and its buffers alive until they complete. No state here is locked, so methods that
 * touch it directly belong on the queue's thread.
 */
#include "platform/io/Tcp.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <memory>
#include <vector>

namespace asio = boost::asio;
using asio::ip::tcp;

namespace Platform {

namespace {
const std::error_code aborted = std::make_error_code(std::errc::operation_canceled);
} // namespace

// ---- connection -------------------------------------------------------------------------------------

struct TcpConnection::Impl {
    explicit Impl(const SerialQueue::Executor& executor) : socket(executor), resolver(executor) {}
    tcp::socket socket;
    tcp::resolver resolver;
    std::string host;
    std::uint16_t port = 0;
    // Receives land here; not cleared first, since only what arrived is ever read.
    std::unique_ptr<std::uint8_t[]> incoming;
    // Size of the allocated buffer, which only grows; a single read may use less of it.
    std::size_t incomingSize = 0;
};

TcpConnection::TcpConnection(std::shared_ptr<SerialQueue> queue)
    : queue_(std::move(queue)), impl_(std::make_unique<Impl>(queue_->executor()))
{
}

// Defined here, where Impl is complete, because the unique_ptr must be able to delete it.
TcpConnection::~TcpConnection() = default;

std::shared_ptr<TcpConnection> TcpConnection::to(std::shared_ptr<SerialQueue> queue, std::string host,
                                                 std::uint16_t port)
{
    std::shared_ptr<TcpConnection> connection(new TcpConnection(std::move(queue)));
    connection->impl_->host = std::move(host);
    connection->impl_->port = port;
    return connection;
}

void TcpConnection::report(TcpState state, std::error_code error)
{
    // Calls a copy, so the handler may replace or clear stateHandler_ without destroying the
    // function that is running.
    if (auto handler = stateHandler_) handler(state, error);
}

void TcpConnection::start()
{
    if (started_ || state_ != TcpState::setup) return;
    started_ = true;
    // An accepted socket is already connected, so the ready report comes from inside this call.
    if (accepted_) return becomeReady();
    auto self = shared_from_this();
    boost::system::error_code parseError;
    const auto address = asio::ip::make_address(impl_->host, parseError);
    if (!parseError) {
        impl_->socket.async_connect(tcp::endpoint(address, impl_->port),
                                    [self](const boost::system::error_code& error) { self->connected(error); });
        return;
    }
    impl_->resolver.async_resolve(
        impl_->host, std::to_string(impl_->port),
        [self](const boost::system::error_code& error, const tcp::resolver::results_type& results) {
            // A cancel may come after the lookup has finished but before this runs. Connecting
            // would then open the closed socket again, so connected is called instead and returns
            // at once because the state is no longer setup.
            if (error || self->state_ != TcpState::setup) return self->connected(error);
            asio::async_connect(self->impl_->socket, results,
                                [self](const boost::system::error_code& error, const tcp::endpoint&) {
                                    self->connected(error);
                                });
        });
}

void TcpConnection::connected(std::error_code error)
{
    if (state_ != TcpState::setup) return;
    if (!error) return becomeReady();
    // State and failure are stored before the report, so a send or receive made from the state
    // handler is refused with this error.
    state_ = TcpState::failed;
    failure_ = error;
    report(TcpState::failed, error);
    abandonWaitingWork(error);
}

void TcpConnection::becomeReady()
{
    boost::system::error_code ignored;
    // Lines are small and answered one by one: do not hold them back waiting for more.
    impl_->socket.set_option(tcp::no_delay(true), ignored);
    state_ = TcpState::ready;
    report(TcpState::ready);
    // The state handler may have cancelled the connection. If it called receive instead, that read
    // has already been issued and wantedReceive_ is empty, so the next line does not issue it
    // twice.
    if (state_ != TcpState::ready) return;
    if (wantedReceive_) issueReceive();
    writeNext();
}

// Allows one receive at a time. Refusals are posted, so a handler is not run from inside the call
// that supplied it.
void TcpConnection::receive(std::size_t maximum, ReceiveHandler handler)
{
    auto refuse = [this](ReceiveHandler handler, std::error_code error) {
        queue_->post([handler = std::move(handler), error]() mutable { handler({}, false, error); });
    };
    if (receiveHandler_) return refuse(std::move(handler), std::make_error_code(std::errc::operation_in_progress));
    if (state_ == TcpState::cancelled) return refuse(std::move(handler), aborted);
    if (state_ == TcpState::failed) return refuse(std::move(handler), failure_);
    receiveHandler_ = std::move(handler);
    // A zero maximum becomes 1, as an empty read would complete without waiting for data. While
    // wantedReceive_ is set the receive has not been issued; receiveHandler_ alone means a read is
    // in flight.
    wantedReceive_ = std::max<std::size_t>(maximum, 1);
    if (state_ == TcpState::ready) issueReceive();
}

void TcpConnection::issueReceive()
{
    const auto size = *std::exchange(wantedReceive_, std::nullopt);
    // After a receive of 4096 bytes, one of 100 keeps the larger buffer but offers only its first
    // 100 bytes to the socket.
    if (impl_->incomingSize < size) {
        impl_->incoming = std::make_unique_for_overwrite<std::uint8_t[]>(size);
        impl_->incomingSize = size;
    }
    impl_->socket.async_read_some(
        asio::buffer(impl_->incoming.get(), size),
        [self = shared_from_this()](const boost::system::error_code& error, std::size_t count) {
            // The handler is taken out and the bytes are copied before the call, so the handler
            // may ask for the next receive at once, which reuses the buffer.
            auto handler = std::exchange(self->receiveHandler_, nullptr);
            Bytes content(self->impl_->incoming.get(), self->impl_->incoming.get() + count);
            // The peer's orderly close is reported as the end of the stream with no error. Other
            // read errors go to this handler and leave state_ as it is.
            if (error == asio::error::eof)
                handler(std::move(content), true, {});
            else
                handler(std::move(content), false, error);
        });
}

void TcpConnection::send(Bytes data, SendHandler handler)
{
    auto refuse = [this](SendHandler handler, std::error_code error) {
        queue_->post([handler = std::move(handler), error]() mutable { handler(error); });
    };
    if (state_ == TcpState::cancelled) return refuse(std::move(handler), aborted);
    if (state_ == TcpState::failed) return refuse(std::move(handler), failure_);
    outgoing_.push_back({std::move(data), std::move(handler)});
    writeNext();
}

void TcpConnection::writeNext()
{
    // One write at a time: overlapping async_write calls on a socket could interleave their bytes.
    if (writing_ || outgoing_.empty() || state_ != TcpState::ready) return;
    writing_ = true;
    // The buffer only points at the front entry's data, so that entry stays in outgoing_ until the
    // write completes.
    asio::async_write(impl_->socket, asio::buffer(outgoing_.front().data),
                      [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
                          self->writing_ = false;
                          // The entry is removed and writing_ cleared before the handler runs, so
                          // a send made from it can start the next write. The writeNext that
                          // follows then finds writing_ set and returns.
                          auto done = std::move(self->outgoing_.front().handler);
                          self->outgoing_.pop_front();
                          done(error);
                          self->writeNext();
                      });
}

void TcpConnection::abandonWaitingWork(std::error_code error)
{
    // Covers only a receive not yet issued; one in flight still needs receiveHandler_ for its own
    // completion.
    if (wantedReceive_) {
        wantedReceive_.reset();
        queue_->post([handler = std::exchange(receiveHandler_, nullptr), error]() mutable {
            handler({}, false, error);
        });
    }
    // A write in flight completes through its own handler.
    while (outgoing_.size() > (writing_ ? 1u : 0u)) {
        queue_->post([handler = std::move(outgoing_.back().handler), error]() mutable { handler(error); });
        outgoing_.pop_back();
    }
}

void TcpConnection::cancel()
{
    if (state_ == TcpState::cancelled) return;
    // Set before the socket closes, so that a pending connect, on completing with an error, is
    // ignored by connected and not reported as a failure.
    state_ = TcpState::cancelled;
    impl_->resolver.cancel();
    boost::system::error_code ignored;
    impl_->socket.close(ignored);
    abandonWaitingWork(aborted);
    // Posted after the abandoned work, whose handlers therefore run before the cancelled report.
    // Dropping the state handler afterwards releases whatever it captured, which may include this
    // connection.
    queue_->post([self = shared_from_this()] {
        self->report(TcpState::cancelled);
        self->stateHandler_ = nullptr;
    });
}

// ---- listener ---------------------------------------------------------------------------------------

struct TcpListener::Impl {
    explicit Impl(const SerialQueue::Executor& executor) : acceptor(executor) {}
    tcp::acceptor acceptor;
};

TcpListener::TcpListener(std::shared_ptr<SerialQueue> queue)
    : queue_(std::move(queue)), impl_(std::make_unique<Impl>(queue_->executor()))
{
}

TcpListener::~TcpListener() = default;

namespace {
boost::system::error_code openAndListen(tcp::acceptor& acceptor, const tcp::endpoint& endpoint, bool dualStack)
{
    boost::system::error_code error;
    acceptor.open(endpoint.protocol(), error);
    // Must come before bind, after which the option can no longer be changed.
    if (!error && dualStack) acceptor.set_option(asio::ip::v6_only(false), error);
    if (!error) acceptor.bind(endpoint, error);
    if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
    // Closing lets create open the same acceptor again for IPv4; opening one that is still open is
    // an error.
    if (error) {
        boost::system::error_code ignored;
        acceptor.close(ignored);
    }
    return error;
}
} // namespace

// Port 0 lets the system pick a free port, which is read back into port_. The socket already
// listens when this returns, so clients that connect before start wait in the backlog.
std::shared_ptr<TcpListener> TcpListener::create(std::shared_ptr<SerialQueue> queue, std::string_view address)
{
    std::shared_ptr<TcpListener> listener(new TcpListener(std::move(queue)));
    auto& acceptor = listener->impl_->acceptor;
    boost::system::error_code error;
    if (address.empty()) {
        // Both families on one socket where the system allows it, else IPv4 alone.
        error = openAndListen(acceptor, tcp::endpoint(tcp::v6(), 0), true);
        if (error) error = openAndListen(acceptor, tcp::endpoint(tcp::v4(), 0), false);
    } else {
        const auto ip = asio::ip::make_address(std::string(address), error);
        if (!error) error = openAndListen(acceptor, tcp::endpoint(ip, 0), false);
    }
    if (!error) listener->port_ = acceptor.local_endpoint(error).port();
    if (error) throw std::system_error(error);
    return listener;
}

void TcpListener::report(TcpState state, std::error_code error)
{
    if (auto handler = stateHandler_) handler(state, error);
}

void TcpListener::start()
{
    queue_->post([self = shared_from_this()] {
        // A cancel made before this posted work runs leaves the listener cancelled, and nothing is
        // accepted.
        if (self->state_ != TcpState::setup) return;
        self->state_ = TcpState::ready;
        self->report(TcpState::ready);
        self->acceptNext();
    });
}

void TcpListener::acceptNext()
{
    if (state_ != TcpState::ready) return;
    impl_->acceptor.async_accept([self = shared_from_this()](const boost::system::error_code& error, tcp::socket socket) {
        // Closing the acceptor in cancel completes this accept with an error, which must not be
        // reported as a failure.
        if (self->state_ != TcpState::ready) return;
        // The client gave up before it was accepted; that concerns one connection, so listening
        // goes on.
        if (error == asio::error::connection_aborted) return self->acceptNext();
        if (error) {
            self->state_ = TcpState::failed;
            self->report(TcpState::failed, error);
            return;
        }
        std::shared_ptr<TcpConnection> connection(new TcpConnection(self->queue_));
        connection->impl_->socket = std::move(socket);
        // Makes start skip connecting. The connection stays in setup until its receiver calls
        // start.
        connection->accepted_ = true;
        if (auto handler = self->connectionHandler_)
            handler(std::move(connection));
        else
            connection->cancel();
        // The connection handler may have cancelled the listener; acceptNext checks the state
        // before accepting again.
        self->acceptNext();
    });
}

void TcpListener::cancel()
{
    if (state_ == TcpState::cancelled) return;
    state_ = TcpState::cancelled;
    boost::system::error_code ignored;
    impl_->acceptor.close(ignored);
    // Both handlers are kept until the cancelled report has been delivered, then dropped with
    // whatever they captured.
    queue_->post([self = shared_from_this()] {
        self->report(TcpState::cancelled);
        self->stateHandler_ = nullptr;
        self->connectionHandler_ = nullptr;
    });
}

} // namespace Platform
