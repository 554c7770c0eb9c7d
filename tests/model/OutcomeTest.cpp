// Which chosen servers a finished pairing names as still needing the key: those the setup says did not
// get it (set up with a note of what is left, or skipped), each name once, in list order. Only the
// setup's word counts, not the notes the phone gets.

#include "ModelFixture.hpp"
#include "support/LoopbackPeers.hpp"

#include "setup/keys/KeyWords.hpp"

#include <gmock/gmock.h>

using namespace ModelTest;
using testing::ElementsAreArray;

namespace {

using Names = std::vector<std::string>;

// One record the stand-in setup returns: its name and note.
struct Record {
    std::string name;
    std::optional<std::string> pending = std::nullopt;
};

struct Case {
    const char* what;
    std::vector<Record> returned;
    std::vector<bool> keyAdded; // one per entry of the list
    Names needKey;
};

// Every entry of the list is ticked: A, B, B (two entries of one name), C.
const char* serverList = R"({"servers":[{"name":"A","ssh":["me@a"],"hosts":["a"]},{"name":"B","ssh":["me@b"],"hosts":["b"]},)"
                         R"({"name":"B","ssh":["me@b2"],"hosts":["b2"]},{"name":"C","ssh":["me@c"],"hosts":["c"]}]})";

TEST(Outcome, DoneNamesTheChosenServersThatDidNotGetTheKey)
{
    const std::string byHand = "Add this device's key by hand.";
    const std::string& noServer = PairKit::Words::noSshServerNote();
    const Case cases[] = {
        {"all set up", {{"A"}, {"B"}, {"B"}, {"C"}}, {true, true, true, true}, {}},
        {"one with a note", {{"A"}, {"B"}, {"B"}, {"C", byHand}}, {true, true, true, false}, {"C"}},
        {"one skipped", {{"B"}, {"B"}, {"C"}}, {false, true, true, true}, {"A"}},
        {"one of two same-named skipped", {{"A"}, {"B"}, {"C"}}, {true, true, false, true}, {"B"}},
        {"notes and skips, list order", {{"A", byHand}, {"B", byHand}, {"B", byHand}}, {false, false, false, false}, {"A", "B", "C"}},
        {"added, and a note that no SSH server runs", {{"A", noServer}, {"B"}, {"B"}, {"C"}}, {true, true, true, true}, {}},
        {"not added, whatever the note says", {{"A", noServer}, {"B"}, {"B"}, {"C"}}, {false, true, true, true}, {"A"}},
        {"added, another note", {{"A", byHand}, {"B"}, {"B"}, {"C"}}, {true, true, true, true}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h(serverList);
        h.system->adjustSettings = [c](PairingSession::Settings& settings) {
            settings.work = [c](const Pairing::Request&) {
                PairKit::SetUpResult setup{.servers = {}, .keyAdded = c.keyAdded};
                for (const Record& record : c.returned)
                    setup.servers.push_back({.name = record.name, .hosts = {"127.0.0.1"}, .username = "tester",
                                             .pending = record.pending});
                return setup;
            };
        };
        h.turn([](PairModel& m) { m.startPairing(); });
        h.phone = std::make_unique<TestSupport::ScanningPhone>(h.model->link());
        ASSERT_TRUE(h.settle([&] { return is<PairModel::Confirming>(h.model->phase()); })) << describe(h.model->phase());
        h.turn([](PairModel& m) { m.confirmCodes(); });
        ASSERT_TRUE(h.settle([&] { return is<PairModel::Done>(h.model->phase()); })) << describe(h.model->phase());
        EXPECT_THAT(std::get<PairModel::Done>(h.model->phase()).needKey, ElementsAreArray(c.needKey));
    }
}

// A setup that left no record to send (the phone can take none of the servers) ends failed, saying so,
// rather than done with nothing.
TEST(Outcome, NothingToSendEndsFailedWithWhy)
{
    Harness h(serverList);
    h.system->adjustSettings = [](PairingSession::Settings& settings) {
        settings.work = [](const Pairing::Request&) {
            return PairKit::SetUpResult{.servers = {}, .keyAdded = {false, false, false, false}};
        };
    };
    h.turn([](PairModel& m) { m.startPairing(); });
    h.phone = std::make_unique<TestSupport::ScanningPhone>(h.model->link());
    ASSERT_TRUE(h.settle([&] { return is<PairModel::Confirming>(h.model->phase()); })) << describe(h.model->phase());
    h.turn([](PairModel& m) { m.confirmCodes(); });
    ASSERT_TRUE(h.settle([&] { return is<PairModel::Failed>(h.model->phase()); })) << describe(h.model->phase());
    EXPECT_EQ(h.model->phase(), PairModel::Phase(PairModel::Failed{"Nothing was sent: the phone can't take any of the chosen servers."}));
}

// The phone takes the list but never acknowledges it: done, and the outcome says it did not confirm.
TEST(Outcome, APhoneThatDoesNotAcknowledgeLeavesDoneUnconfirmed)
{
    Harness h;
    h.turn([](PairModel& m) { m.startPairing(); });
    const auto link = Pairing::Link::parse(h.model->link());
    TestSupport::LoopbackDevice phone(link.port, link.code);
    ASSERT_TRUE(phone.handshake(Pairing::Request("Anna's iPhone", TestSupport::SampleKey::keyLine("tarnwick-abcd1234"))));
    ASSERT_TRUE(h.settle([&] { return is<PairModel::Confirming>(h.model->phase()); })) << describe(h.model->phase());
    h.turn([](PairModel& m) { m.confirmCodes(); });
    ASSERT_TRUE(phone.readResponse());
    phone.socket().close(); // gone without a word
    ASSERT_TRUE(h.settle([&] { return is<PairModel::Done>(h.model->phase()); })) << describe(h.model->phase());
    EXPECT_EQ(std::get<PairModel::Done>(h.model->phase()),
              (PairModel::Done{.unconfirmed = "The iPhone or iPad didn't confirm; it may need pairing again. It stays in Paired Devices."}));
}

} // namespace
