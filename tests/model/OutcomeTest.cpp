// Which chosen servers a finished pairing names as still needing the key: those the setup returned
// with a note of what is left, and those it left out (skipped), each name once, in list order.

#include "ModelFixture.hpp"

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
const char* serverList = R"({"servers":[{"name":"A","ssh":["a"]},{"name":"B","ssh":["b"]},)"
                         R"({"name":"B","ssh":["b2"]},{"name":"C","ssh":["c"]}]})";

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

} // namespace
