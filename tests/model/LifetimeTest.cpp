// The model may go while its session still runs or has work queued on the main queue.

#include "ModelFixture.hpp"

#include "protocol/Link.hpp"
#include "support/Loopback.hpp"

#include <gtest/gtest.h>

using namespace ModelTest;

namespace {

TEST(Lifetime, ModelGoneWithTheSessionsCallbacksStillQueued)
{
    Harness parts;
    parts.model->startPairing();
    auto phone = std::make_unique<TestSupport::ScanningPhone>(parts.model->link());
    ASSERT_TRUE(TestSupport::eventually([&] { return parts.queue->pending() > 0; })) << "the request never came";
    parts.model->cancelPairing();
    ASSERT_TRUE(TestSupport::eventually([&] { return parts.queue->pending() > 1; })) << "the session never finished";

    std::weak_ptr<PairModel> gone = parts.model;
    parts.model.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(parts.queue->drain(), 2u); // they run, and find no model
    const auto outcome = phone->outcome();
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(*outcome);
}

// Let go without being cancelled: a session that was only waiting goes, and its port closes.
TEST(Lifetime, ModelGoneWhileItsSessionWaits)
{
    Harness parts;
    parts.model->startPairing();
    const auto port = Pairing::Link::parse(parts.model->link()).port;
    ASSERT_TRUE(TestSupport::RawSocket::connectTo(port).valid());
    parts.model.reset();
    EXPECT_TRUE(TestSupport::eventually([&] { return !TestSupport::RawSocket::connectTo(port).valid(); }))
        << "the port stayed open";
    EXPECT_EQ(parts.queue->drain(), 0u);
}

// A session busy with the setup lives on and finishes with the phone; what it reports finds no model.
TEST(Lifetime, ModelGoneWhileItsSessionSetsUp)
{
    Harness parts;
    parts.system->holdSetup = true;
    parts.model->startPairing();
    TestSupport::ScanningPhone phone(parts.model->link());
    ASSERT_TRUE(parts.queue->drainUntil([&] { return is<PairModel::Confirming>(parts.model->phase()); }));
    parts.model->confirmCodes();
    ASSERT_TRUE(TestSupport::eventually([&] { return parts.system->setupsStarted() == 1; }));
    parts.model.reset();

    parts.system->releaseSetup();
    const auto outcome = phone.outcome();
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(*outcome) << outcome->error();
    parts.queue->drain();
    EXPECT_EQ(parts.queue->pending(), 0u);
}

} // namespace
