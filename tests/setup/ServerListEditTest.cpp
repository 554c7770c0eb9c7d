// Adding and removing servers: the one add rule, and edits made under the list's lock to the file as
// it is on disk.

#include "setup/PairKit.hpp"

#include "support/TempDir.hpp"
#include "support/UnusableFile.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include <variant>

using Outcome = PairKit::ListEditResult::Outcome;
using PairKit::NewServer;
using PairKit::SSHHost;
using TestSupport::TempDir;
using testing::ElementsAre;

namespace {

using Strings = std::vector<std::string>;

// The list the add rule is checked against. It takes up the names "This computer" and "nas" and
// the ssh alias "nas", so the refusals for a taken name and for a listed host below rest on these
// two entries.
const PairConfig listed{{PairEntry{.name = "This computer", .local = true}, PairEntry{.name = "nas", .ssh = Strings{"nas"}}}};

// Keeps the file's order and repeats a name that occurs twice, so ElementsAre on the result checks
// order and count too.
std::vector<std::string> namesOf(const PairConfig& config)
{
    std::vector<std::string> names;
    for (const auto& entry : config.servers) names.push_back(entry.name);
    return names;
}

} // namespace

// A host as ssh resolves it and what the user typed over the filled fields -> the entry, or the refusal.
TEST(AddRule, HostAndTypedFieldsMakeAnEntryOrARefusal)
{
    struct Case {
        const char* what;
        SSHHost host;
        // Runs after the fields were filled from the host, so it replaces only what it assigns and
        // the other fields keep their filled values.
        std::function<void(NewServer&)> typed;
        // The alternative held decides the check: a PairEntry means the server must be accepted, a
        // string is the exact refusal. The plain literals in the table become the string.
        std::variant<PairEntry, std::string> expected;
    };
    const auto asFilled = [](NewServer&) {};
    const Case cases[] = {
        {"defaults: alias, login name, HostName", {.alias = "box", .hostName = "192.168.1.20"}, asFilled,
         PairEntry{.name = "box", .ssh = Strings{"box"}, .user = "me", .hosts = Strings{"192.168.1.20"}}},
        {"the host's own account and port; its alias as the address",
         {.alias = "web", .user = "deploy", .port = 2222}, asFilled,
         PairEntry{.name = "web", .ssh = Strings{"web"}, .user = "deploy", .hosts = Strings{"web"}, .port = 2222}},
        {"port 22 is left out", {.alias = "web", .port = 22}, asFilled,
         PairEntry{.name = "web", .ssh = Strings{"web"}, .user = "me", .hosts = Strings{"web"}}},
        {"typed name and addresses split at commas and spaces", {.alias = "web"},
         [](NewServer& s) { s.name = "Web (prod)", s.addresses = "10.0.0.5, 100.64.0.7 ,\tx"; },
         PairEntry{.name = "Web (prod)", .ssh = Strings{"web"}, .user = "me", .hosts = Strings{"10.0.0.5", "100.64.0.7", "\tx"}}},
        {"only separators: no address at all", {.alias = "web"}, [](NewServer& s) { s.addresses = " , "; },
         "Give at least one address the device tries."},
        // What the phone takes, in the words the pairing uses.
        {"nine addresses", {.alias = "web"}, [](NewServer& s) { s.addresses = "a b c d e f g h i"; },
         "The phone takes at most 8 addresses; this entry has 9."},
        {"a long name", {.alias = "web"}, [](NewServer& s) { s.name = std::string(130, 'n'); },
         "The phone takes names of at most 128 characters; this entry's has 130."},
        {"letter case makes another name", {.alias = "web"}, [](NewServer& s) { s.name = "this computer"; },
         PairEntry{.name = "this computer", .ssh = Strings{"web"}, .user = "me", .hosts = Strings{"web"}}},
        {"name taken", {.alias = "web"}, [](NewServer& s) { s.name = "This computer"; },
         "There's already a server called This computer."},
        {"host listed by its alias", {.alias = "nas"}, [](NewServer& s) { s.name = "Storage"; },
         "nas is already in the server list."},
        {"host listed by another name of its Host line", {.alias = "storage", .sameLine = {"nas"}}, asFilled,
         "storage is already in the server list."},
        {"account", {.alias = "web"}, [](NewServer& s) { s.user = "Admin"; },
         "\"Admin\" can't be used as an account: use lower-case letters, digits, _ or -, starting with a letter or _."},
        {"empty name", {.alias = "web"}, [](NewServer& s) { s.name = ""; }, "The name shown on the device can't be empty."},
        {"no address", {.alias = "web"}, [](NewServer& s) { s.addresses = ""; }, "Give at least one address the device tries."},
        {"no host chosen", {}, [](NewServer& s) { s.name = "x", s.addresses = "x"; }, "Choose a host from ~/.ssh/config."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // "me" is the login name used when the host names no account: "web" with user "deploy"
        // keeps "deploy", while "box" gets "me". A host without a HostName gets its alias as the
        // address.
        NewServer server = NewServer::filledFrom(c.host, "me");
        c.typed(server);
        const auto made = PairKit::entryToAdd(listed, server);
        // get_if gives null when the case holds a message, which leads to the refusal branch.
        if (const auto* entry = std::get_if<PairEntry>(&c.expected)) {
            EXPECT_EQ(made, *entry);
            // fieldsProblem sees the fields but not the list. It is checked only for accepted
            // servers, since a refusal such as a taken name need not be a problem of the fields.
            EXPECT_FALSE(PairKit::fieldsProblem(server));
        } else {
            // Equal only when no entry was made and the message matches word for word.
            EXPECT_EQ(made, std::unexpected(std::get<std::string>(c.expected)));
        }
    }
}

// Every outcome of an edit, and what the file holds after it.
TEST(ListEdit, AppliesToTheFileAsItIsAndLeavesItAloneWhenRefusedOrUnreadable)
{
    const TempDir dir;
    // The test makes no conf directory, so the first edit has to succeed without one.
    const auto file = dir / "conf" / "pair.json";
    const NewServer web = NewServer::filledFrom({.alias = "web"}, "me");

    // No file yet: the first list, then the edit.
    auto result = PairKit::editServerList(file, PairKit::adding(web));
    ASSERT_EQ(result.outcome, Outcome::saved) << result.message;
    // The first list brings this computer's own entry, and the edit adds "web" after it: 1 + 1 =
    // 2.
    EXPECT_EQ(result.list.servers.size(), 2u);
    EXPECT_EQ(result.list.servers[0].local, true);
    // The list handed back must be the one a fresh read of the file gives, so a caller can show it
    // without loading again.
    EXPECT_EQ(PairKit::loadConfig(file).config, result.list);
    EXPECT_TRUE(std::filesystem::exists(PairKit::lockFileOf(file)));

    // What another program wrote meanwhile is what the edit applies to.
    dir.write("conf/pair.json", R"({"servers":[{"name":"hostB","ssh":["hostB"]},{"name":"web"}]})");
    // Taken after the other program's write, so it is the state a refused edit must leave. The
    // "web" entry there has no ssh value, yet the refusal expected is the one for a listed host,
    // not the one for a taken name.
    const std::string before = TestSupport::snapshot(file);
    result = PairKit::editServerList(file, PairKit::adding(web));
    EXPECT_EQ(result.outcome, Outcome::refused);
    EXPECT_EQ(result.message, "web is already in the server list.");
    // A refusal still hands back the list it read. "hostB" was never in the earlier result, so its
    // presence shows that the file was read again.
    EXPECT_THAT(namesOf(result.list), ElementsAre("hostB", "web"));
    EXPECT_EQ(TestSupport::snapshot(file), before) << "a refused edit writes nothing";

    result = PairKit::editServerList(file, PairKit::removing("web"));
    EXPECT_EQ(result.outcome, Outcome::saved);
    EXPECT_THAT(namesOf(PairKit::loadConfig(file).config), ElementsAre("hostB"));
    // Removing is not silently repeatable: the name is gone after the first removal, so the second
    // is refused instead of saved.
    result = PairKit::editServerList(file, PairKit::removing("web"));
    EXPECT_EQ(result.outcome, Outcome::refused);
    EXPECT_EQ(result.message, "There's no server called web.");

    // The first round spoils the list left by the removals. Later rounds start with no file,
    // because each round clears the path at its end.
    for (const auto& [what, spoil] : TestSupport::spoilings()) {
        SCOPED_TRACE(what);
        spoil(file);
        const std::string spoiled = TestSupport::snapshot(file);
        result = PairKit::editServerList(file, PairKit::adding(web));
        // A file that exists but can't be read must not be taken for a missing one, which would
        // start a first list and overwrite it.
        EXPECT_EQ(result.outcome, Outcome::unreadable);
        EXPECT_THAT(result.message, testing::StartsWith("Couldn't read " + file.string() + ": "));
        EXPECT_EQ(TestSupport::snapshot(file), spoiled);
        // remove_all also clears a directory with contents, whatever a spoiling put at the path.
        std::filesystem::remove_all(file);
    }

    // No lock, no edit: the lock file can't be opened when a directory stands in its place.
    dir.write("conf/pair.json", R"({"servers":[]})");
    // The earlier edits left their lock file behind. It has to go first, because a directory can't
    // be created where a file stands.
    std::filesystem::remove(PairKit::lockFileOf(file));
    std::filesystem::create_directory(PairKit::lockFileOf(file));
    const std::string unlockable = TestSupport::snapshot(file);
    result = PairKit::editServerList(file, PairKit::adding(web));
    // The list file itself is readable here, so the outcome is unsaved and not unreadable.
    EXPECT_EQ(result.outcome, Outcome::unsaved);
    EXPECT_EQ(result.message, "Couldn't save the server list: can't lock " + PairKit::lockFileOf(file).string() + ": Is a directory");
    EXPECT_EQ(TestSupport::snapshot(file), unlockable);
}

// Edits at the same moment each see the others' results: none is lost.
TEST(ListEdit, EditsAtTheSameMomentAreAllKept)
{
    const TempDir dir;
    const auto file = dir / "pair.json";
    dir.write("pair.json", R"({"servers":[]})");
    constexpr int editors = 8;
    std::vector<std::thread> threads;
    for (int i = 0; i < editors; ++i) {
        // The number is captured by value because the loop changes it while threads run. The file
        // path is shared by reference and lives until after the joins.
        threads.emplace_back([&, i] {
            const std::string alias = "host" + std::to_string(i);
            const auto result = PairKit::editServerList(file, PairKit::adding(NewServer::filledFrom({.alias = alias}, "me")));
            EXPECT_EQ(result.outcome, Outcome::saved) << result.message;
        });
    }
    // The joins come before the count, so that no edit is still under way when the file is read.
    for (auto& thread : threads) thread.join();
    // The eight aliases differ, so none is refused as a duplicate. An edit that overwrote
    // another's result would leave fewer than 8 entries.
    EXPECT_EQ(PairKit::loadConfig(file).config.servers.size(), std::size_t{editors});
}
