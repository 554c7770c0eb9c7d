/*
 * Drives one pairing model by hand for a test and checks its state as it goes. The constructor
 * prepares the files and system before creating the model, then hooks into its change reports and
 * the queue. From there a test alternates direct operations through turn with settle, which runs
 * queued work until a condition holds; both paths end in the same invariant check. The destructor
 * ends the pairing and empties the queue while the members its callbacks use still exist.
 */
#include "ModelFixture.hpp"

#include "protocol/Link.hpp"

#include <gtest/gtest.h>

namespace ModelTest {

const char* nameOf(Field field)
{
    switch (field) {
    case Field::config: return "config";
    case Field::selected: return "selected";
    case Field::phase: return "phase";
    case Field::qr: return "qr";
    case Field::link: return "link";
    case Field::log: return "log";
    case Field::devices: return "devices";
    case Field::problem: return "problem";
    case Field::addresses: return "addresses";
    case Field::localSsh: return "localSsh";
    case Field::accounts: return "accounts";
    }
    return "?";
}

// Turns a phase into text for failure messages. The visitor has no catch-all, so a new phase
// alternative won't compile until it is handled here.
std::string describe(const PairModel::Phase& phase)
{
    struct Describe {
        std::string operator()(const PairModel::Idle&) const { return "idle"; }
        std::string operator()(const PairModel::Waiting&) const { return "waiting"; }
        std::string operator()(const PairModel::Confirming& c) const
        {
            return "confirming(" + c.code + ", " + c.device + ", " + c.tag + ")";
        }
        std::string operator()(const PairModel::Working&) const { return "working"; }
        std::string operator()(const PairModel::Done& done) const
        {
            std::string text = "done";
            // The comparison is true only for the first name: A and B give "done, key still needed
            // by A, B".
            for (const std::string& name : done.needKey) text += (text == "done" ? ", key still needed by " : ", ") + name;
            return text;
        }
        std::string operator()(const PairModel::Failed& f) const { return "failed(" + f.message + ")"; }
    };
    return std::visit(Describe{}, phase);
}

// Uses EXPECT, so one broken rule doesn't hide the others.
void checkInvariants(const PairModel& model)
{
    const auto& phase = model.phase();
    const bool running = is<PairModel::Waiting>(phase) || is<PairModel::Confirming>(phase) || is<PairModel::Working>(phase);
    EXPECT_EQ(model.hasSession(), running) << "session held in phase " << describe(phase);
    // One way only: waiting without a QR code passes.
    EXPECT_TRUE(!model.qr() || is<PairModel::Waiting>(phase)) << "QR code shown in phase " << describe(phase);
    EXPECT_EQ(model.linkAddress().has_value(), model.hasSession()) << "link address in phase " << describe(phase);
    EXPECT_TRUE(model.addressHint().empty() || is<PairModel::Waiting>(phase)) << "hint in phase " << describe(phase);
}

// dir must stay declared before system, whose initializer needs its path.
Harness::Harness(const std::string& serverList, Files files)
    : system(std::make_shared<TestSupport::TestSystem>(dir.path()))
{
    if (!serverList.empty()) dir.write("pair.json", serverList);
    system->followFiles = files == Files::followed;
    model = PairModel::create(queue, system);
    model->observe([this](Field field) { changes_.push_back(field); });
    // A test may let the model go first; what then runs on the queue finds no model to check.
    queue->afterEachTurn([this] {
        if (model) checkInvariants(*model);
    });
}

Harness::~Harness()
{
    // A pairing left running ends here, so no session outlives its test; a test that let the model go
    // has already seen what became of its session.
    for (int i = 0; i < 2; ++i) system->releaseSetup();
    if (model) {
        model->cancelPairing();
        EXPECT_TRUE(settle([&] { return !model->hasSession(); })) << "the pairing never ended";
    }
    phone.reset();
    queue->drain();
}

// Leaves the record empty, so the next call returns only newer changes.
std::vector<Field> Harness::takeChanges() { return std::exchange(changes_, {}); }

void Harness::turn(const std::function<void(PairModel&)>& operation)
{
    // Runs outside the queue, so its hook doesn't fire and the check is made here. The operation
    // must not reset the model.
    operation(*model);
    checkInvariants(*model);
}

bool Harness::settle(const std::function<bool()>& condition, double seconds)
{
    return queue->drainUntil(condition, seconds);
}

std::uint16_t Harness::linkPort() const
{
    const auto link = Pairing::Link::from(model->link());
    // 0 stands for a link that can't be read.
    return link ? link->port : 0;
}

} // namespace ModelTest
