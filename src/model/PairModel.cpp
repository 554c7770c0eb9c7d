/*
 * Runs one pairing for the window and the tray menu and tells observers which field changed at
 * each step. startPairing and useAddress both end in openSession, which starts a session and moves
 * the phase to Waiting; a request moves it to Confirming, confirmCodes to Working, and the
 * session's end to Done or Failed. The session reports on its own threads, so its callbacks only
 * post to the main queue, where the fields are read and written without locks. A session number
 * carried by each callback tells the current session's reports from those of a replaced one.
 */
#include "model/PairModel.hpp"

#include "model/ModelWords.hpp"
#include "platform/language/Language.hpp"
#include "platform/qr/VerifiedQr.hpp"
#include "platform/user/UserInfo.hpp"
#include "protocol/Constants.hpp"
#include "setup/devices/PairedDevices.hpp"
#include "setup/keys/KeyWords.hpp"

#include <algorithm>

namespace {

constexpr double junkSeconds = 10;
constexpr std::int64_t qrScale = 10;
constexpr const char* noServerChosen = i18n_noop("Choose at least one server to set up.");
constexpr const char* nothingConnectedYet =
    i18n_noop("Nothing has connected yet. If the phone is on another network, choose its address below.");

// The link's QR code at two pixels per point; nothing when the text gives no code or no image.
std::optional<PairModel::QrPicture> pictureOf(const std::string& text)
{
    const auto modules = Platform::qrModules(text);
    if (!modules) return std::nullopt;
    auto image = Platform::qrImage(*modules, qrScale);
    if (!image) return std::nullopt;
    // Both sizes are read before the image is moved into the picture below. An image 370 pixels
    // wide gives 185 points.
    const int width = image->width / 2;
    const int height = image->height / 2;
    return PairModel::QrPicture{
        .image = std::move(*image), .modulePixels = static_cast<int>(qrScale), .pointWidth = width, .pointHeight = height};
}

// The chosen entries whose server did not get the key, as the setup says: those set up with a note of
// what is left, and those it skipped. `keyAdded` follows the chosen entries, one flag each.
std::vector<std::string> serversNeedingKey(const std::vector<PairEntry>& chosen, const std::vector<bool>& keyAdded)
{
    std::vector<std::string> names;
    for (std::size_t index = 0; index < chosen.size(); ++index) {
        // A flag list shorter than the chosen entries counts the rest as not added: with entries
        // a, b, c and flags true, false, the result is b and c.
        const bool added = index < keyAdded.size() && keyAdded[index];
        const std::string& name = chosen[index].name;
        if (!added && std::ranges::find(names, name) == names.end()) names.push_back(name);
    }
    return names;
}

} // namespace

// The list is read and the watch started only once a shared pointer owns the model, because
// weak_from_this gives an empty pointer inside a constructor.
std::shared_ptr<PairModel> PairModel::create(std::shared_ptr<Platform::MainQueue> mainQueue,
                                             std::shared_ptr<PairSystem> system)
{
    std::shared_ptr<PairModel> model(new PairModel(std::move(mainQueue), std::move(system)));
    model->reload();
    model->watchFiles();
    return model;
}

PairModel::PairModel(std::shared_ptr<Platform::MainQueue> mainQueue, std::shared_ptr<PairSystem> system)
    : mainQueue_(std::move(mainQueue)), system_(std::move(system))
{
}

// The session is let go, not cancelled: whatever it still reports finds no model. The watch stops
// before the fields go.
PairModel::~PairModel() { watch_.reset(); }

PairModel::ObserverId PairModel::observe(Observer observer)
{
    const ObserverId id = nextObserver_++;
    observers_.emplace(id, std::make_shared<const Observer>(std::move(observer)));
    return id;
}

void PairModel::unobserve(ObserverId id) { observers_.erase(id); }

void PairModel::publish(Field field)
{
    // Observers added while this runs hear from the next change on; removed ones hear no more.
    std::vector<ObserverId> ids;
    // The ids are copied because an observer may change the map while it runs, which could
    // invalidate an iterator. Each id is looked up again before its call for the same reason.
    for (const auto& entry : observers_) ids.push_back(entry.first);
    for (const ObserverId id : ids) {
        const auto found = observers_.find(id);
        if (found == observers_.end()) continue;
        const std::shared_ptr<const Observer> observer = found->second;
        (*observer)(field);
    }
}

void PairModel::later(const std::shared_ptr<Platform::MainQueue>& mainQueue, std::weak_ptr<PairModel> model,
                      std::function<void(PairModel&)> work)
{
    // Work that outlives the model (a revocation running at quit) posts nothing: the main queue may
    // be going too.
    if (model.expired()) return;
    // The model can still go between the post and the run, so it is locked again there; the lock
    // keeps it alive until the work returns.
    mainQueue->post([model = std::move(model), work = std::move(work)] {
        if (const auto self = model.lock()) work(*self);
    });
}

void PairModel::startPairing()
{
    if (session_) return; // a pairing is waiting, confirming or working
    clearLog();
    std::vector<Platform::NetworkAddress> found = system_->addresses();
    if (found.empty()) return failStart(ModelWords::notConnected());
    // Copied before the list is moved into the call, since a reference to its front element would
    // not outlast the move.
    const Platform::NetworkAddress first = found.front();
    openSession(std::move(found), first);
}

void PairModel::useAddress(const std::string& address)
{
    if (!session_ || !std::holds_alternative<Waiting>(phase_)) return;
    const auto found = std::ranges::find(addresses_, address, &Platform::NetworkAddress::address);
    if (found == addresses_.end() || (linkAddress_ && linkAddress_->address == address)) return;
    // Taking the session out of the field leaves the model without one if opening the next fails,
    // and the local pointer keeps the old one alive through its cancel.
    const auto replaced = std::move(session_);
    replaced->cancel(); // it reports under its own number, which is no longer heard
    clearLog();
    openSession(addresses_, *found);
}

void PairModel::openSession(std::vector<Platform::NetworkAddress> found, const Platform::NetworkAddress& address)
{
    std::vector<PairEntry> chosen = chosenServers();
    if (chosen.empty()) return failStart(i18n(noServerChosen));
    if (auto tooMany = tooManyChecked()) return failStart(std::move(*tooMany));

    // The number goes up before the callbacks are made, so they carry the new one. If session 1 is
    // replaced by session 2, a late log line from 1 compares 1 with 2 and is dropped.
    const std::uint64_t number = ++sessionNumber_;
    // The callbacks take their own copy of the chosen entries, because the settings below move the
    // list away.
    auto callbacks = sessionCallbacks(chosen, number);
    PairingSession::Settings settings{
        .config = PairConfig{std::move(chosen)},
        .lan = address.address,
        .prompting = system_->prompting(),
        .devices = system_->devicesDirectory(),
        .junkSeconds = junkSeconds,
    };
    system_->adjust(settings);
    // Read after adjust, which may change the expiry, and before the settings are moved into the
    // session.
    const double lifetime = settings.expirySeconds;
    auto session = PairingSession::create(std::move(settings), std::move(callbacks));
    const std::string name = system_->computerName().value_or(Platform::computerNameFallback());
    Pairing::Link link;
    try {
        link = session->start(name);
    } catch (const std::exception& error) {
        return failStart(error.what());
    }
    // Stored only once start has returned a link; when it throws, the field stays empty and
    // startPairing can be called again.
    session_ = std::move(session);
    codeLifetimeSeconds_ = lifetime;
    // The address may be an element of addresses_ itself, as when useAddress calls. It is copied
    // into the by-value parameter before that list is replaced.
    setAddresses(std::move(found), address, "");
    showLink(link);
    phase_ = Waiting{};
    publish(Field::phase);

    if (const auto firewall = system_->firewall()) appendLog(ModelWords::firewallOn(*firewall, link.port));
}

void PairModel::clearLog()
{
    log_.clear();
    publish(Field::log);
}

void PairModel::failStart(std::string message)
{
    setAddresses({}, std::nullopt, "");
    phase_ = Failed{std::move(message)};
    publish(Field::phase);
}

void PairModel::setAddresses(std::vector<Platform::NetworkAddress> found,
                             std::optional<Platform::NetworkAddress> inLink, std::string hint)
{
    // Equal values publish nothing, so callers can pass the current fields back with only the hint
    // changed.
    if (addresses_ == found && linkAddress_ == inLink && addressHint_ == hint) return;
    addresses_ = std::move(found);
    linkAddress_ = std::move(inLink);
    addressHint_ = std::move(hint);
    publish(Field::addresses);
}

std::vector<PairEntry> PairModel::chosenServers() const
{
    // Entries keep the order of the list. serversNeedingKey relies on it, matching flags to
    // entries by position.
    std::vector<PairEntry> chosen;
    std::ranges::copy_if(config_.servers, std::back_inserter(chosen),
                         [&](const PairEntry& entry) { return selected_.contains(entry.name); });
    return chosen;
}

void PairModel::showLink(const Pairing::Link& link)
{
    link_ = link.text();
    publish(Field::link);
    if (auto picture = pictureOf(link_)) {
        qr_ = std::move(picture);
        publish(Field::qr);
    }
}

PairingSession::Callbacks PairModel::sessionCallbacks(std::vector<PairEntry> chosen, std::uint64_t number)
{
    // Called on the session's threads: each only hands its argument to the main queue, where only the
    // current session is heard.
    const auto ifCurrent = [number](std::function<void(PairModel&)> work) {
        return [number, work = std::move(work)](PairModel& self) {
            if (self.sessionNumber_ == number) work(self);
        };
    };
    // Each callback holds the model weakly: the model owns the session, so a strong pointer here
    // would form a cycle that keeps both alive.
    return {
        .log = [queue = mainQueue_, model = weak_from_this(), ifCurrent](const std::string& line) {
            later(queue, model, ifCurrent([line](PairModel& self) { self.appendLog(line); }));
        },
        .requested = [queue = mainQueue_, model = weak_from_this(), ifCurrent](const PairingSession::Approval& approval) {
            later(queue, model, ifCurrent([approval](PairModel& self) { self.requested(approval); }));
        },
        .finished = [queue = mainQueue_, model = weak_from_this(), ifCurrent,
                     chosen = std::move(chosen)](const PairingSession::Result& result) {
            // A fresh string, so no part of the session's error object is shared with the main thread.
            std::optional<std::string> failure;
            Done done;
            // Exactly one of the two is filled: an empty failure tells finished that the setup ran
            // and that done holds its outcome.
            if (result) done = Done{serversNeedingKey(chosen, result->keyAdded), result->unconfirmed};
            else failure = std::string(result.error().what());
            later(queue, model, ifCurrent([failure = std::move(failure), done = std::move(done)](PairModel& self) {
                self.finished(failure, done);
            }));
        },
        .nothingConnected = [queue = mainQueue_, model = weak_from_this(), ifCurrent] {
            later(queue, model, ifCurrent([](PairModel& self) { self.nothingConnected(); }));
        },
    };
}

void PairModel::nothingConnected()
{
    // The hint points to other addresses, so it is left out when there is only one to choose from.
    if (std::holds_alternative<Waiting>(phase_) && addresses_.size() > 1) setAddresses(addresses_, linkAddress_, i18n(nothingConnectedYet));
}

void PairModel::requested(const PairingSession::Approval& approval)
{
    // A request that arrives in another phase is dropped, so it cannot replace the code being
    // confirmed.
    if (!std::holds_alternative<Waiting>(phase_)) return;
    qr_.reset();
    publish(Field::qr);
    setAddresses(addresses_, linkAddress_, "");
    phase_ = Confirming{.code = approval.matchingCode, .device = approval.device, .tag = approval.tag};
    publish(Field::phase);
}

void PairModel::finished(const std::optional<std::string>& failure, Done done)
{
    // Released before the phase is published, so an observer that reacts to Done or Failed finds
    // no session and can start the next pairing.
    session_.reset();
    qr_.reset();
    publish(Field::qr);
    setAddresses({}, std::nullopt, "");
    if (failure) {
        phase_ = Failed{*failure};
        publish(Field::phase);
        return;
    }
    phase_ = std::move(done);
    publish(Field::phase);
    refreshDevices();
}

void PairModel::confirmCodes()
{
    // A second confirmation finds Working and returns, so approve is called once for each request.
    if (!std::holds_alternative<Confirming>(phase_)) return;
    phase_ = Working{};
    publish(Field::phase);
    if (session_) session_->approve();
}

void PairModel::rejectCodes()
{
    // The phase is not touched here; it changes when the session's finished callback reaches the
    // main queue.
    if (session_) session_->cancel(std::string(Pairing::Messages::codesDiffer));
}

void PairModel::cancelPairing()
{
    if (session_) session_->cancel();
}

void PairModel::appendLog(const std::string& line)
{
    log_.push_back(line);
    publish(Field::log);
}

void PairModel::copyLink() { system_->copyText(link_); }

void PairModel::dismissProblem()
{
    problem_.reset();
    publish(Field::problem);
}
