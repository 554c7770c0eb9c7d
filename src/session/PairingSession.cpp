/*
 * Drives one pairing attempt as a chain of steps on a serial queue. start opens the listener and
 * blocks until the queue reports it ready; control then passes through admit, claim and opened to
 * the owner's requested callback, and after approve through a background setup to setupDone, the
 * reply and heldEvent. Failure, expiry and cancellation cut in through finish, where done_ lets
 * the first outcome win. claimed_, pending_, approved_ and done_ are set once and not cleared, so
 * late or repeated events are recognised by testing them.
 */
#include "session/PairingSession.hpp"

#include "platform/language/Language.hpp"
#include "protocol/Codes.hpp"
#include "protocol/Constants.hpp"
#include "protocol/DeviceName.hpp"
#include "protocol/PublicKey.hpp"
#include "protocol/Response.hpp"
#include "setup/keys/SetUp.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// English, as the catalogue knows them: the device is sent keyRefused and nothingToSend as they are,
// and every one is translated where the user is shown it.
constexpr const char* portFailure = i18n_noop("Couldn't open a pairing port.");
constexpr const char* expired = i18n_noop("The pairing code expired. Start pairing again.");
constexpr const char* tooManyAttempts = i18n_noop("Too many connection attempts. Start pairing again.");
constexpr const char* didNotFinish = i18n_noop("Pairing didn't finish. Start pairing again.");
constexpr const char* keyRefused = i18n_noop("That device's key isn't one Tarnwick can add.");
constexpr const char* peerStopped = i18n_noop("The other device stopped pairing. Nothing was set up.");
constexpr const char* cancelled = i18n_noop("Pairing cancelled.");
constexpr const char* leftDuringSetup =
    i18n_noop("The iPhone or iPad left before the setup finished. It may need pairing again.");
constexpr const char* replyLost = i18n_noop("The iPhone or iPad didn't get the reply; it may need pairing again.");
constexpr const char* notConfirmed =
    i18n_noop("The iPhone or iPad didn't confirm; it may need pairing again. It stays in Paired Devices.");
constexpr const char* alreadyRunning = i18n_noop("Setup is already running and will finish.");
constexpr const char* nothingToSend = i18n_noop("Nothing was sent: the phone can't take any of the chosen servers.");

// Translates here, so callers pass English catalogue text and not a sentence that is already
// translated.
PairingSession::Result failure(const char* english) { return std::unexpected(PairingError(i18n(english))); }

std::string stoppedListening(const std::error_code& error)
{
    // TRANSLATORS: {reason} is the system's description of the error.
    return i18n("Pairing stopped because this computer stopped listening for the phone ({reason}). Start pairing "
                "again.",
                {{"reason", error.message()}});
}

// The listener's first report, handed from the session's queue to the thread waiting in start.
struct ReadySignal {
    std::mutex lock;
    std::condition_variable changed;
    // Guarded by lock together with error. Once true neither changes again, so the first report
    // decides how start ends.
    bool raised = false;
    std::error_code error;

    // False when the signal was already raised: the start is over.
    bool raise(std::error_code failure = {})
    {
        {
            std::lock_guard guard(lock);
            if (raised) return false;
            raised = true;
            error = failure;
        }
        changed.notify_all();
        return true;
    }
};

} // namespace

std::shared_ptr<PairingSession> PairingSession::create(Settings settings, Callbacks callbacks)
{
    // The constructor is private, out of make_shared's reach. A shared_ptr must own the object
    // because start and the queued blocks use weak_from_this and shared_from_this.
    return std::shared_ptr<PairingSession>(new PairingSession(std::move(settings), std::move(callbacks)));
}

PairingSession::PairingSession(Settings settings, Callbacks callbacks)
    : settings_(std::move(settings)), callbacks_(std::move(callbacks)), code_(Pairing::random(Pairing::codeLength)),
      queue_(Platform::SerialQueue::make("tarnwick-pair"))
{
}

// The posted block captures the listener and not this, which may be gone when the queue runs it.
PairingSession::~PairingSession()
{
    // Let go while still listening (its owner went): the listener closes rather than live on alone.
    if (listener_) queue_->post([listener = listener_] { listener->cancel(); });
}

// The listener is started by a block posted to the queue, so waiting on that queue would hold up
// the very block that leads to the signal.
Pairing::Link PairingSession::start(const std::string& name)
{
    auto listener = Platform::TcpListener::create(queue_, settings_.listenAddress);
    auto signal = std::make_shared<ReadySignal>();
    // The session owns the listener and the listener its handlers, so a strong capture of the
    // session would be a cycle. The signal is shared because a report may still come after start
    // has timed out.
    listener->setStateHandler([signal, weak = weak_from_this()](Platform::TcpState state, std::error_code error) {
        if (state == Platform::TcpState::ready) signal->raise();
        if (state != Platform::TcpState::failed) return;
        // A failure without a code gets io_error, since an empty error in the signal is what start
        // reads as ready.
        const std::error_code failure = error ? error : std::make_error_code(std::errc::io_error);
        if (signal->raise(failure)) return; // the start fails with it
        if (const auto self = weak.lock()) self->listenerFailed(failure);
    });
    listener->setNewConnectionHandler([weak = weak_from_this()](std::shared_ptr<Platform::TcpConnection> tcp) {
        if (const auto self = weak.lock()) self->admit(std::move(tcp));
        else tcp->cancel();
    });
    queue_->post([self = shared_from_this(), listener] {
        self->listener_ = listener;
        listener->start();
    });

    std::unique_lock guard(signal->lock);
    // The predicate covers a signal raised before the wait began and spurious wake-ups; false
    // means the time ran out without a report.
    const bool signalled = signal->changed.wait_for(guard, std::chrono::duration<double>(startWaitSeconds),
                                                     [&] { return signal->raised; });
    if (signalled && !signal->error && listener->port() != 0) {
        // Held weakly, or an abandoned session would live on until its expiry, 600 s by default.
        queue_->postAfter(settings_.expirySeconds, [weak = weak_from_this()] {
            if (const auto self = weak.lock()) self->expire();
        });
        if (callbacks_.nothingConnected) {
            queue_->postAfter(settings_.quietSeconds, [weak = weak_from_this()] {
                if (const auto self = weak.lock()) self->quietSoFar();
            });
        }
        return Pairing::Link{settings_.lan, listener->port(), code_, name, Pairing::Kind::mac};
    }
    // Queued behind the block that set listener_, so a start given up on still finds the listener
    // to close. The caller learns of the failure from the exception, not through finish.
    queue_->post([self = shared_from_this()] { self->stopListening(); });
    if (signalled && signal->error) throw std::system_error(signal->error);
    throw PairingError(i18n(portFailure));
}

void PairingSession::approve()
{
    queue_->post([self = shared_from_this()] { self->approveHere(); });
}

void PairingSession::cancel(std::optional<std::string> reason)
{
    queue_->post([weak = weak_from_this(), reason = std::move(reason)] {
        const auto self = weak.lock();
        if (!self || self->done_) return;
        if (self->approved_) return self->callbacks_.log(i18n(alreadyRunning));
        self->finish(failure(reason ? reason->c_str() : cancelled));
    });
}

// Only admitted connections count towards total_: with four open, a fifth is closed and the count
// stays. Once 200 have been admitted without a claim, the next arrival ends the session.
void PairingSession::admit(std::shared_ptr<Platform::TcpConnection> tcp)
{
    if (done_ || claimed_) return tcp->cancel();
    if (total_ >= maxTotal) {
        tcp->cancel();
        return finish(failure(tooManyAttempts));
    }
    if (static_cast<std::int64_t>(open_.size()) >= maxOpen) return tcp->cancel();

    ++total_;
    const auto connection = ResponderConnection::create(std::move(tcp), code_, Pairing::Kind::mac, queue_);
    connection->setAckSeconds(settings_.ackSeconds);
    // Inserted before start, because claim and opened turn away a connection that open_ doesn't
    // contain.
    open_.insert(connection);
    // The connection keeps these callbacks; holding it weakly there avoids a cycle through itself.
    const std::weak_ptr<ResponderConnection> weak = connection;
    const auto self = shared_from_this();
    connection->start(settings_.junkSeconds,
                      {.claim = [self, weak] { const auto c = weak.lock(); return c && self->claim(c); },
                       .opened = [self, weak](Pairing::Request request) {
                           if (const auto c = weak.lock()) self->opened(c, std::move(request));
                       },
                       .failed = [self, weak] {
                           if (const auto c = weak.lock()) self->handshakeFailed(c);
                       }});
}

// If two connections get this far, the one whose claim runs first on the queue gets true and the
// other finds claimed_ set. Listening stops here, so there is no going back to wait for another
// device.
bool PairingSession::claim(const Connection& connection)
{
    if (done_ || claimed_ || !open_.contains(connection)) return false;
    claimed_ = connection;
    stopListening();
    for (const auto& other : open_) {
        if (other != connection) other->cancel();
    }
    open_ = {connection};
    return true;
}

void PairingSession::handshakeFailed(const Connection& connection)
{
    // After a claim the listener is closed and the rivals are cancelled, so nothing is left to
    // wait for. Before one, a failed handshake costs just that connection.
    if (connection == claimed_) return finish(failure(didNotFinish));
    open_.erase(connection);
    connection->cancel();
}

void PairingSession::opened(const Connection& connection, Pairing::Request request)
{
    if (done_ || pending_ || !open_.contains(connection)) {
        open_.erase(connection);
        return connection->cancel();
    }
    held_ = connection;
    pending_ = std::move(request);
    const std::string& line = pending_->publicKey;
    if (!Pairing::acceptableDeviceKey(line)) return refuseKey(connection);

    // Watching starts before the user is asked, so a device that leaves while the approval is on
    // screen ends the session.
    connection->hold([self = shared_from_this()](HeldEvent event) { self->heldEvent(event); });
    callbacks_.requested(Approval{Pairing::cleaned(pending_->device), connection->matchingCode(),
                                  Pairing::tag(line).value_or(""), Pairing::fingerprint(line).value_or("")});
}

// The device hears why, then the session ends with the same sentence whatever the device does.
void PairingSession::refuseKey(const Connection& connection)
{
    const auto self = shared_from_this();
    // The held event and a failed send can both arrive; finish ignores the second.
    connection->hold([self](HeldEvent) { self->finish(failure(keyRefused)); });
    connection->reply(Pairing::Response({}, std::string(keyRefused)), [self](bool sent) {
        if (!sent) self->finish(failure(keyRefused));
    });
}

void PairingSession::approveHere()
{
    if (done_ || approved_ || !pending_ || !held_) return;
    // Set before the work starts: from here on expire and cancel leave the session to run its
    // course.
    approved_ = true;
    // Run off the queue so that the device's events are still handled meanwhile. self keeps
    // settings_ alive for the reference below, and settings_ is const, so reading it on another
    // thread needs no lock.
    Platform::runInBackground([self = shared_from_this(), request = *pending_] {
        const Settings& s = self->settings_;
        auto setup = s.work ? s.work(request)
                            : PairKit::setUp(request, s.config, s.lan, s.prompting, s.devices, self->callbacks_.log,
                                             PairKit::defaultLocalPaths(), s.jobs);
        // mutable lets the result be moved out of the capture; in a const lambda std::move would
        // only copy it.
        self->queue_->post([self, setup = std::move(setup)]() mutable { self->setupDone(std::move(setup)); });
    });
}

void PairingSession::setupDone(PairKit::SetUpResult setup)
{
    if (done_) return;
    setup_ = std::move(setup);
    // Nobody is left to reply to, but servers that were set up are still reported as a delivery,
    // with the reason in unconfirmed.
    if (peerGone_) return finish(outcome(i18n(leftDuringSetup)));
    // An empty list would read as a pairing that worked: the device hears why nothing came instead.
    const Pairing::Response response = setup_.servers.empty() ? Pairing::Response({}, std::string(nothingToSend))
                                                              : Pairing::Response(setup_.servers);
    // A successful send doesn't end the session: that waits for heldEvent to say whether the
    // device acknowledged.
    held_->reply(response, [self = shared_from_this()](bool sent) {
        if (!sent) self->finish(self->outcome(i18n(replyLost)));
    });
}

PairingSession::Result PairingSession::outcome(std::optional<std::string> unconfirmed) const
{
    // This outranks the acknowledgement: a device that confirmed the refusal still leaves a failed
    // pairing.
    if (setup_.servers.empty()) return failure(nothingToSend);
    return Delivery{.servers = setup_.servers, .unconfirmed = std::move(unconfirmed), .keyAdded = setup_.keyAdded};
}

void PairingSession::heldEvent(HeldEvent event)
{
    switch (event) {
    case HeldEvent::acknowledged:
        return finish(outcome());
    case HeldEvent::notAcknowledged:
        return finish(outcome(i18n(notConfirmed)));
    case HeldEvent::gone:
        // Before approval no setup has begun, so leaving ends the session. Afterwards the work
        // runs on, and setupDone reads peerGone_ when it returns.
        if (!approved_) return finish(failure(peerStopped));
        peerGone_ = true;
        return;
    }
}

void PairingSession::expire()
{
    // With a 600 s expiry, a request still awaiting approval at 600 is ended, while one approved
    // at 590 may finish its setup past the limit.
    if (done_ || approved_) return;
    finish(failure(expired));
}

// Once started, a listener that fails (accepting ran out of file descriptors, say) takes no phone any
// more: waiting on for the expiry would leave the user looking at a code nothing can use.
void PairingSession::listenerFailed(std::error_code error)
{
    // A null listener_ means the session closed it itself, after a claim or at the end, so its
    // failure no longer matters.
    if (done_ || !listener_) return;
    finish(std::unexpected(PairingError(stoppedListening(error))));
}

void PairingSession::quietSoFar()
{
    // Tests total_ and not open_: a connection that came and failed still shows that this computer
    // can be reached.
    if (!done_ && total_ == 0) callbacks_.nothingConnected();
}

void PairingSession::stopListening()
{
    if (!listener_) return;
    listener_->cancel();
    listener_.reset();
}

void PairingSession::finish(Result result)
{
    if (done_) return;
    // Set before the cancelling, so a callback it sets off that calls finish again returns at
    // once.
    done_ = true;
    stopListening();
    if (held_) {
        held_->cancel();
        held_.reset();
    }
    for (const auto& connection : open_) connection->cancel();
    open_.clear();
    callbacks_.finished(result);
}
