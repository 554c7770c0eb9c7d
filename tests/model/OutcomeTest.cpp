// Which chosen servers a finished pairing names as still needing the key: those the setup returned
// with a note of what is left, and those it left out (skipped), each name once, in list order.

#include "ModelFixture.hpp"
#include "support/LoopbackPeers.hpp"

#include <gmock/gmock.h>

using namespace ModelTest;
using testing::ElementsAreArray;

namespace {

using Names = std::vector<std::string>;

struct Case {
    const char* what;
    Names returned; // the setup's records, by name, in order; "!" before a name: with a pending note
    Names needKey;
};

// Every entry of the list is ticked: A, B, B (two entries of one name), C.
const char* serverList = R"({"servers":[{"name":"A","ssh":["me@a"],"hosts":["a"]},{"name":"B","ssh":["me@b"],"hosts":["b"]},)"
                         R"({"name":"B","ssh":["me@b2"],"hosts":["b2"]},{"name":"C","ssh":["me@c"],"hosts":["c"]}]})";

TEST(Outcome, DoneNamesTheChosenServersThatDidNotGetTheKey)
{
    const Case cases[] = {
        {"all set up", {"A", "B", "B", "C"}, {}},
        {"one with a note", {"A", "B", "B", "!C"}, {"C"}},
        {"one skipped", {"B", "B", "C"}, {"A"}},
        {"one of two same-named skipped", {"A", "B", "C"}, {"B"}},
        {"notes and skips, list order", {"!A", "!B", "!B"}, {"A", "B", "C"}},
        {"nothing returned", {}, {"A", "B", "C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h(serverList);
        h.system->adjustSettings = [returned = c.returned](PairingSession::Settings& settings) {
            settings.work = [returned](const Pairing::Request&) {
                std::vector<Pairing::Server> servers;
                for (const std::string& name : returned) {
                    const bool pending = name.starts_with("!");
                    servers.push_back({.name = pending ? name.substr(1) : name, .hosts = {"127.0.0.1"},
                                       .username = "tester"});
                    if (pending) servers.back().pending = "Add this device's key by hand.";
                }
                return servers;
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
