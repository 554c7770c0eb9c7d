// Every transition of the model's phase machine, driven by a real pairing session on 127.0.0.1 and a
// phone running the real scanning-side exchange.

#include "ModelFixture.hpp"

#include "model/ModelWords.hpp"
#include "support/NoFreeDescriptors.hpp"

#include <gmock/gmock.h>

using namespace ModelTest;
using testing::ElementsAreArray;
using P = PairModel;

namespace {

// Checks one event at a time from a chosen starting phase: rows() builds the table, and the test
// at the end runs each row in a Harness of its own. A row brings the model to its phase, acts,
// then waits until phase, session and log are as expected. Published changes are compared in two
// lots, those made inside the call and those made by later turns of the queue, so leftovers from
// reaching the phase are dropped before the event. Firewall lines and pairing codes are
// placeholders in the table, filled in after the event, once link and phone exist.
const std::string tag = "tarnwick-abcd1234";
const std::string phoneName = "Anna's iPhone";
const std::string codesDiffer = "The codes didn't match, so nothing was set up.";
const std::string cancelled = "Pairing cancelled.";
const std::string alreadyRunning = "Setup is already running and will finish.";
// Stands for the firewall line of the current link in an expected log.
const std::string firewallLine = "{firewall}";
// A documentation address that no machine has, so the listener cannot bind there.
const std::string unassignedAddress = "192.0.2.1";

using Step = std::function<void(Harness&)>;

// Bringing a fresh model into each phase. Where a phase can carry a log, it does, so that a row shows
// whether the log was emptied or kept.
void toIdle(Harness& h)
{
    // Removal ends with the devices being read again, so waiting for that change keeps its tail
    // out of the row's own changes. takeChanges hands over what piled up since the last poll, so
    // the wait ends on a poll that finds the devices change alone.
    h.turn([](P& m) { m.revokeDevice("Old phone"); }); // no such device: the line stays alone
    ASSERT_TRUE(h.settle([&] { return h.takeChanges() == std::vector{Field::devices}; }));
}

void toWaiting(Harness& h)
{
    h.system->activeFirewall = Platform::Firewall::ufw;
    h.turn([](P& m) { m.startPairing(); });
    // Switched off again once the start has logged its line, so a later start in the same row logs
    // none: failed is reached through here, and its plain start row expects an empty log.
    h.system->activeFirewall.reset();
    ASSERT_TRUE(is<P::Waiting>(h.model->phase())) << describe(h.model->phase());
}

void toConfirming(Harness& h)
{
    h.system->activeFirewall.reset();
    h.turn([](P& m) { m.startPairing(); });
    h.phone = std::make_unique<TestSupport::ScanningPhone>(h.model->link(), phoneName);
    ASSERT_TRUE(h.settle([&] { return is<P::Confirming>(h.model->phase()); })) << describe(h.model->phase());
}

void toWorking(Harness& h)
{
    // Set before the codes are confirmed, as setup could otherwise finish and move the model on to
    // Done before the row's event runs.
    h.system->holdSetup = true;
    toConfirming(h);
    h.turn([](P& m) { m.confirmCodes(); });
    ASSERT_TRUE(is<P::Working>(h.model->phase())) << describe(h.model->phase());
}

void toDone(Harness& h)
{
    toWorking(h);
    // Must come before the release: a cancel during setup is what leaves the line that the done
    // rows expect in their log.
    h.turn([](P& m) { m.cancelPairing(); }); // refused by the session, which logs why
    h.system->releaseSetup();
    ASSERT_TRUE(h.settle([&] { return is<P::Done>(h.model->phase()); })) << describe(h.model->phase());
}

void toFailed(Harness& h)
{
    toWaiting(h);
    h.turn([](P& m) { m.cancelPairing(); });
    ASSERT_TRUE(h.settle([&] { return is<P::Failed>(h.model->phase()); })) << describe(h.model->phase());
}

// The name is more than a label for the trace: rows() compares it with "idle" and "done" to choose
// the phase a row stays in, so renaming one changes what is expected.
struct From {
    const char* name;
    Step reach;
    std::vector<std::string> log; // what the log holds once there
};

// Globals in one file are built from top to bottom, and these copy firewallLine and
// alreadyRunning, so they have to stay below those strings.
const From idle{"idle", toIdle, {"Removing Old phone from your servers…"}};
const From waiting{"waiting", toWaiting, {firewallLine}};
const From confirming{"confirming", toConfirming, {}};
const From working{"working", toWorking, {}};
const From done{"done", toDone, {alreadyRunning}};
const From failed{"failed", toFailed, {firewallLine}};

struct Row {
    From from;
    std::string event;
    Step act;
    P::Phase to;  // a `confirming` without code stands for the phone's code
    bool session; // the session held afterwards
    bool qr;
    std::vector<std::string> log;
    std::vector<Field> now;  // published during the operation itself
    std::vector<Field> then; // published by the turns that follow
    Step prepare = {};       // run once in `from`, before the event
    // Needed where a setting must be in place when pairing starts, such as a short expiry; prepare
    // would come too late for a row that starts from waiting.
    Step before = {};        // run before reaching `from`
    std::function<bool(Harness&)> alsoAwait = {};
};

Step call(void (P::*operation)()) { return [operation](Harness& h) { h.turn([&](P& m) { (m.*operation)(); }); }; }

void noNetwork(Harness& h)
{
    // Nothing ticked either: the network is checked first.
    h.system->networkAddresses.clear();
    h.model->setSelected("Build box", false);
}
void nothingTicked(Harness& h) { h.model->setSelected("Build box", false); }
void portCannotOpen(Harness& h)
{
    h.system->adjustSettings = [](PairingSession::Settings& s) { s.listenAddress = unassignedAddress; };
}
void firewallOn(Harness& h) { h.system->activeFirewall = Platform::Firewall::ufw; }
void phoneScans(Harness& h) { h.phone = std::make_unique<TestSupport::ScanningPhone>(h.model->link(), phoneName); }
void shortExpiry(Harness& h)
{
    h.system->adjustSettings = [](PairingSession::Settings& s) { s.expirySeconds = 0.3; };
}

std::vector<Row> rows()
{
    const std::vector<Field> started{Field::log, Field::addresses, Field::link, Field::qr, Field::phase};
    const std::vector<Field> failedStart{Field::log, Field::phase};
    const std::vector<Field> ended{Field::qr, Field::addresses, Field::phase};
    const P::Confirming shown{.code = "", .device = phoneName, .tag = tag};

    std::vector<Row> table;
    // No session is held in these three phases, so a start is accepted and the other operations do
    // nothing. Each phase gives seven rows, four starts and three ignored operations, 21 together.
    for (const From& from : {idle, done, failed}) {
        table.push_back({from, "start, no network", call(&P::startPairing), P::Failed{ModelWords::notConnected()},
                         false, false, {}, failedStart, {}, noNetwork});
        table.push_back({from, "start, nothing ticked", call(&P::startPairing),
                         P::Failed{"Choose at least one server to set up."}, false, false, {}, failedStart, {}, nothingTicked});
        table.push_back({from, "start, port cannot open", call(&P::startPairing),
                         P::Failed{"Cannot assign requested address"}, false, false, {}, failedStart, {}, portCannotOpen});
        table.push_back({from, "start", call(&P::startPairing), P::Waiting{}, true, true, {}, started, {}});
        for (const auto& [event, operation] : {std::pair{"reject", &P::rejectCodes}, std::pair{"cancel", &P::cancelPairing},
                                               std::pair{"confirm", &P::confirmCodes}}) {
            const P::Phase stays = from.name == std::string("idle")   ? P::Phase(P::Idle{})
                                   : from.name == std::string("done") ? P::Phase(P::Done{})
                                                                      : P::Phase(P::Failed{cancelled});
            table.push_back({from, event, call(operation), stays, false, false, from.log, {}, {}});
        }
    }
    // The firewall line is added after the phase has changed, so log appears twice: once for
    // emptying it and once, at the end, for the line.
    std::vector<Field> startedWithFirewall = started;
    startedWithFirewall.push_back(Field::log);
    table.push_back({idle, "start, firewall on", call(&P::startPairing), P::Waiting{}, true, true, {firewallLine},
                     startedWithFirewall, {}, firewallOn});

    // A second start while a pairing runs does nothing at all.
    table.push_back({waiting, "start", call(&P::startPairing), P::Waiting{}, true, true, waiting.log, {}, {}});
    table.push_back({confirming, "start", call(&P::startPairing), shown, true, false, {}, {}, {}});
    table.push_back({working, "start", call(&P::startPairing), P::Working{}, true, false, {}, {}, {}});

    table.push_back({waiting, "requested", phoneScans, shown, true, false, waiting.log, {}, {Field::qr, Field::phase}});
    // Asked for, then cancelled before the main thread showed it: both arrive, in order.
    table.push_back({waiting, "requested, then cancel",
                     [](Harness& h) {
                         phoneScans(h);
                         // Waits for the request to be queued without running the queue, so the
                         // cancel is made while the model still shows Waiting. The five later
                         // changes are two for the request, qr and phase, then three for the
                         // ending.
                         ASSERT_TRUE(TestSupport::eventually([&] { return h.queue->pending() > 0; }));
                         h.turn([](P& m) { m.cancelPairing(); });
                     },
                     P::Failed{cancelled}, false, false, waiting.log, {}, {Field::qr, Field::phase, Field::qr, Field::addresses, Field::phase}});

    // holdSetup is set here because the row starts from confirming, not working; without it
    // Working might be over before it is seen. The count of 1 shows that confirming started setup,
    // and only once.
    table.push_back({confirming, "confirm", call(&P::confirmCodes), P::Working{}, true, false, {}, {Field::phase}, {}, {},
                     [](Harness& h) { h.system->holdSetup = true; }, [](Harness& h) { return h.system->setupsStarted() == 1; }});
    table.push_back({waiting, "confirm", call(&P::confirmCodes), P::Waiting{}, true, true, waiting.log, {}, {}});
    table.push_back({working, "confirm", call(&P::confirmCodes), P::Working{}, true, false, {}, {}, {}});

    for (const From& from : {waiting, confirming}) {
        table.push_back({from, "reject", call(&P::rejectCodes), P::Failed{codesDiffer}, false, false, from.log, {}, ended});
        table.push_back({from, "cancel", call(&P::cancelPairing), P::Failed{cancelled}, false, false, from.log, {}, ended});
    }
    table.push_back({working, "reject", call(&P::rejectCodes), P::Working{}, true, false, {alreadyRunning}, {}, {Field::log}});
    table.push_back({working, "cancel", call(&P::cancelPairing), P::Working{}, true, false, {alreadyRunning}, {}, {Field::log}});

    table.push_back({waiting, "finished: the code expired", [](Harness&) {},
                     P::Failed{"The pairing code expired. Start pairing again."}, false, false, waiting.log, {}, ended,
                     {}, shortExpiry});
    // Accepting a phone fails for want of file descriptors: the listener is gone, and so is the pairing.
    table.push_back({waiting, "finished: this computer stopped listening",
                     [](Harness& h) {
                         ASSERT_TRUE(TestSupport::knockWithNoFreeDescriptors(h.linkPort(), [&] { return h.queue->pending() > 0; }));
                     },
                     P::Failed{"Pairing stopped because this computer stopped listening for the phone (Too many open files). "
                               "Start pairing again."},
                     false, false, waiting.log, {}, ended});
    table.push_back({confirming, "finished: the phone left", [](Harness& h) { h.phone->leave(); },
                     P::Failed{"The other device stopped pairing. Nothing was set up."}, false, false, {}, {}, ended});
    // The devices are read after the phase turns to Done, so the wait also asks for the new
    // device; it could otherwise end too early and miss the last change.
    table.push_back({working, "finished: set up", [](Harness& h) { h.system->releaseSetup(); }, P::Done{}, false, false,
                     {}, {}, {Field::qr, Field::addresses, Field::phase, Field::devices},
                     {}, {}, [](Harness& h) { return h.model->devices() == std::vector{tag}; }});
    return table;
}

// Works on a copy of the row's log and leaves other lines alone. The port is known only once a
// link exists, and a start may bring a new one, so this runs after the event.
std::vector<std::string> expectedLog(const Harness& h, std::vector<std::string> log)
{
    for (auto& line : log)
        if (line == firewallLine) line = ModelWords::firewallOn(Platform::Firewall::ufw, h.linkPort());
    return log;
}

// Changes nothing but a Confirming with an empty code. If the phone or its code is missing, a
// marker text is put in, so the comparison fails with a readable reason.
P::Phase expectedPhase(Harness& h, P::Phase phase)
{
    if (auto* confirming = std::get_if<P::Confirming>(&phase); confirming && confirming->code.empty())
        confirming->code = h.phone ? h.phone->matchingCode().value_or("<no code>") : "<no phone>";
    return phase;
}

std::vector<std::string> names(const std::vector<Field>& fields)
{
    std::vector<std::string> out;
    for (const Field field : fields) out.push_back(nameOf(field));
    return out;
}

TEST(PhaseMachine, EveryRowOverARealSession)
{
    for (const Row& row : rows()) {
        SCOPED_TRACE(std::string(row.from.name) + " + " + row.event);
        Harness h;
        if (row.before) row.before(h);
        row.from.reach(h);
        // A failed ASSERT inside a helper only leaves that helper, so the test has to look for it
        // here. Returning skips the remaining rows as well.
        if (testing::Test::HasFatalFailure()) return;
        if (row.prepare) row.prepare(h);
        // Clears what reaching and preparing left behind, in this order, as draining can publish
        // more. Unticking a server, for one, would otherwise count as published during the call.
        h.queue->drain();
        h.takeChanges();

        row.act(h);
        if (testing::Test::HasFatalFailure()) return;
        EXPECT_THAT(names(h.takeChanges()), ElementsAreArray(names(row.now))) << "published during the call";

        const P::Phase to = expectedPhase(h, row.to);
        const auto log = expectedLog(h, row.log);
        const bool settled = h.settle([&] {
            return h.model->phase() == to && h.model->hasSession() == row.session && h.model->log() == log &&
                   (!row.alsoAwait || row.alsoAwait(h));
        });
        // Runs what is still queued after the expected state was reached, so that a surplus change
        // or log line is caught by the checks below.
        h.queue->drain();
        EXPECT_TRUE(settled) << "phase " << describe(h.model->phase()) << ", expected " << describe(to);
        EXPECT_EQ(h.model->hasSession(), row.session);
        EXPECT_EQ(h.model->qr().has_value(), row.qr);
        EXPECT_EQ(h.model->log(), log);
        EXPECT_THAT(names(h.takeChanges()), ElementsAreArray(names(row.then))) << "published by later turns";
    }
}

} // namespace
