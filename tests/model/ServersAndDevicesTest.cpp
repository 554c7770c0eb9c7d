// The server list, the selection, the paired devices, the pasteboard and the observers, on real files.

#include "ModelFixture.hpp"
#include "support/UnusableFile.hpp"

#include "platform/qr/QrCode.hpp"
#include "platform/qr/VerifiedQr.hpp"
#include "setup/list/ConfigFile.hpp"

#include <gmock/gmock.h>

using namespace ModelTest;
using testing::ElementsAre;

namespace {

// Drives the model's edits and reloads against real files, then compares memory, file and
// published changes. Where the order of changes matters, takeChanges is called once before the
// step, to drop what the setup published, and once after it, to read the result. Edits change the
// list in memory even when they can't be saved, so the tests of failed saves look at memory and
// file separately. Later tests cover the ticks and the phone's limits, this computer's ssh ports,
// the link with its QR code, and the observers.
const std::string twoServers = R"({"servers":[{"name":"Build box","ssh":["deploy@build"],"hosts":["build"]},)"
                               R"({"name":"nas","ssh":["admin@nas"],"hosts":["nas"]}]})";

std::vector<std::string> namesOf(const PairConfig& config)
{
    std::vector<std::string> names;
    for (const auto& entry : config.servers) names.push_back(entry.name);
    return names;
}

// A server as the add-server sheet hands it over: a host of the ssh configuration, a name for it.
PairKit::NewServer server(const std::string& name, const std::string& alias = "other")
{
    // The alias serves as the address too, so a test that only cares about the name can leave it
    // out.
    return {.host = {.alias = alias}, .name = name, .user = "tester", .addresses = alias};
}

TEST(ServerList, CreationTicksEveryServerAndListsTheDevices)
{
    Harness h(twoServers);
    EXPECT_THAT(namesOf(h.model->config()), ElementsAre("Build box", "nas"));
    EXPECT_THAT(h.model->selected(), ElementsAre("Build box", "nas"));
    EXPECT_TRUE(h.model->devices().empty());
    EXPECT_FALSE(h.model->problem());
}

TEST(ServerList, ReloadReticksEveryServerAndRereadsTheDevices)
{
    Harness h(twoServers);
    // Unticked first, so that finding it ticked after the reload shows that a reload starts the
    // selection afresh.
    h.model->setSelected("nas", false);
    h.dir.write("devices/tarnwick-abcd1234.pub", "key\n");
    h.takeChanges();

    h.model->reload();
    EXPECT_THAT(h.model->selected(), ElementsAre("Build box", "nas"));
    EXPECT_THAT(h.model->devices(), ElementsAre("tarnwick-abcd1234"));
    EXPECT_EQ(h.takeChanges(), (std::vector{Field::config, Field::selected, Field::devices}));
}

// A file that cannot be used is reported with its path; what was loaded and ticked stays, and the
// devices are still read.
TEST(ServerList, ReloadOfAnUnusableFileKeepsTheListAndTheSelection)
{
    // One file that can be read but has a faulty entry, and one path that can't be read at all, as
    // it is a directory.
    const std::vector<std::pair<std::string, std::function<void(Harness&)>>> cases = {
        {"Server 1 has no \"name\".", [](Harness& h) { h.dir.write("pair.json", R"({"servers":[{"nam":"x"}]})"); }},
        {"Is a directory",
         [](Harness& h) {
             std::filesystem::remove(h.system->config);
             std::filesystem::create_directory(h.system->config);
         }},
    };
    for (const auto& [reason, spoil] : cases) {
        SCOPED_TRACE(reason);
        Harness h(twoServers);
        h.model->setSelected("nas", false);
        h.dir.write("devices/tarnwick-abcd1234.pub", "key\n");
        spoil(h);
        h.takeChanges();

        h.model->reload();
        EXPECT_EQ(h.model->problem(), "Couldn't read " + h.system->config.string() + ": " + reason);
        EXPECT_THAT(namesOf(h.model->config()), ElementsAre("Build box", "nas"));
        EXPECT_THAT(h.model->selected(), ElementsAre("Build box"));
        EXPECT_THAT(h.model->devices(), ElementsAre("tarnwick-abcd1234"));
        // No config or selected change: the list and the ticks were not touched, so observers are
        // told of the problem and the devices only.
        EXPECT_EQ(h.takeChanges(), (std::vector{Field::problem, Field::devices}));

        h.model->dismissProblem();
        EXPECT_FALSE(h.model->problem());
    }
}

TEST(ServerList, NoFileAtStartWritesAFirstListWithThisComputer)
{
    Harness h("");
    ASSERT_EQ(h.model->config().servers.size(), 1u);
    EXPECT_EQ(h.model->config().servers[0].local, true);
    // Read back from disk, so the first list is known to be saved and not just held in memory.
    EXPECT_EQ(PairKit::loadConfig(h.system->config).config, h.model->config());
    EXPECT_THAT(h.model->selected(), ElementsAre(h.model->config().servers[0].name));
}

TEST(ServerList, AddingSavesAndTicksUnlessTheExactNameIsTaken)
{
    Harness h(twoServers);
    h.takeChanges();
    h.model->addServer(server("Build box"));
    EXPECT_EQ(h.model->problem(), "There's already a server called Build box.");
    EXPECT_EQ(h.takeChanges(), std::vector{Field::problem});
    EXPECT_THAT(namesOf(PairKit::loadConfig(h.system->config).config), ElementsAre("Build box", "nas"));

    // Letter case makes another name.
    h.model->setSelected("build box", false);
    // Clears the change made by the untick, which is there so that the tick seen below can only
    // come from adding.
    h.takeChanges();
    h.model->addServer(server("build box"));
    EXPECT_THAT(namesOf(h.model->config()), ElementsAre("Build box", "nas", "build box"));
    EXPECT_TRUE(h.model->isSelected("build box"));
    EXPECT_EQ(h.takeChanges(), (std::vector{Field::config, Field::selected}));
    EXPECT_EQ(PairKit::loadConfig(h.system->config).config, h.model->config());
}

TEST(ServerList, RemovingTakesEveryEntryOfTheNameAndSaves)
{
    // The two Twins are kept apart by another entry, so removing only the first, or only
    // neighbours, would show in the names left.
    Harness h(R"({"servers":[{"name":"Twin","user":"a","hosts":["t"]},{"name":"A","local":true},{"name":"Twin","user":"b","hosts":["t"]},{"name":"B","local":true}]})");
    h.takeChanges();
    h.model->removeServer("Twin");
    EXPECT_THAT(namesOf(h.model->config()), ElementsAre("A", "B"));
    EXPECT_FALSE(h.model->isSelected("Twin"));
    EXPECT_EQ(h.takeChanges(), (std::vector{Field::config, Field::selected}));
    EXPECT_EQ(PairKit::loadConfig(h.system->config).config, h.model->config());

    // Gone already (removed elsewhere): nothing to write, nothing to report.
    const std::string before = TestSupport::snapshot(h.system->config);
    h.model->removeServer("Twin");
    EXPECT_EQ(TestSupport::snapshot(h.system->config), before);
    EXPECT_FALSE(h.model->problem());
    EXPECT_TRUE(h.takeChanges().empty());
}

TEST(ServerList, TickedNameTakesEveryEntryOfThatNameInListOrder)
{
    Harness h(R"({"servers":[{"name":"Twin","user":"a","hosts":["t"]},{"name":"A","local":true},{"name":"Twin","user":"b","hosts":["t"]}]})");
    std::vector<PairEntry> chosen;
    // The hook sees the settings as the pairing starts, and so which servers were picked. Names
    // are matched against the list, so the one name Twin gives two entries, user a and then user
    // b.
    h.system->adjustSettings = [&](PairingSession::Settings& settings) { chosen = settings.config.servers; };
    h.model->setSelected("A", false);
    h.model->setSelected("Nowhere", true); // matches nothing, harmlessly
    h.model->startPairing();
    ASSERT_TRUE(is<PairModel::Waiting>(h.model->phase())) << describe(h.model->phase());
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].user, "a");
    EXPECT_EQ(chosen[1].user, "b");
}

TEST(ServerList, AFailedSaveKeepsTheEditInMemory)
{
    Harness h(twoServers);
    const auto lock = PairKit::lockFileOf(h.system->config);
    std::filesystem::remove(lock);
    // A directory can't be opened as a lock file, so the save fails while the list file itself is
    // fine.
    std::filesystem::create_directory(lock); // no lock, no edit
    h.takeChanges();

    h.model->addServer(server("web", "web"));
    EXPECT_THAT(namesOf(h.model->config()), ElementsAre("Build box", "nas", "web"));
    EXPECT_EQ(h.model->problem(), "Couldn't save the server list: can't lock " + lock.string() + ": Is a directory");
    // The problem comes last: the edit and its tick are published before the failed save is
    // reported.
    EXPECT_EQ(h.takeChanges(), (std::vector{Field::config, Field::selected, Field::problem}));
}

// A list that could not be read may hold many servers: no edit replaces it. The edits stay in memory,
// the problem names the file, and once a reload succeeds saving works again.
TEST(ServerList, EditsAfterAFailedReadLeaveTheFileAsItIs)
{
    for (const auto& [what, spoil] : TestSupport::spoilings()) {
        SCOPED_TRACE(what);
        Harness h(twoServers);
        spoil(h.system->config);
        // Taken after the spoiling, since the spoiled file is what must survive the edits.
        const std::string before = TestSupport::snapshot(h.system->config);
        h.model->reload();
        ASSERT_TRUE(h.model->problem());

        const std::string kept = "Couldn't save the server list: " + h.system->config.string() +
                                 " couldn't be read, so it was left as it is. Fix or move that file, then reload the "
                                 "server list and try again.";
        const std::vector<std::pair<const char*, std::function<void(PairModel&)>>> edits = {
            {"add", [](PairModel& m) { m.addServer(server("web", "web")); }},
            {"remove", [](PairModel& m) { m.removeServer("nas"); }},
            {"untick", [](PairModel& m) { m.setSelected("Build box", false); }},
        };
        // The edits run one after the other on the same model, so their effects add up: web added
        // and nas removed leave Build box and web. Dismissing the problem first makes sure the
        // text checked belongs to the edit just run.
        for (const auto& [edit, run] : edits) {
            h.model->dismissProblem();
            run(*h.model);
            EXPECT_EQ(TestSupport::snapshot(h.system->config), before) << edit;
            // Ticking is never saved, so it has nothing to report.
            EXPECT_EQ(h.model->problem(), std::string(edit) == "untick" ? std::nullopt : std::optional(kept)) << edit;
        }
        EXPECT_THAT(namesOf(h.model->config()), ElementsAre("Build box", "web")) << "the edits stay in memory";

        // remove_all copes with a path that has become a directory with contents as well as with a
        // plain file.
        std::filesystem::remove_all(h.system->config);
        h.dir.write("pair.json", twoServers);
        // The reload has to come before the next add, as it is what lets saving work again. It
        // also drops the edits held in memory, so nas is back and web must be added anew.
        h.model->reload();
        h.model->addServer(server("web", "web"));
        EXPECT_THAT(namesOf(PairKit::loadConfig(h.system->config).config), ElementsAre("Build box", "nas", "web"));
    }
}

// An entry the phone would refuse is never ticked, and more ticks than the phone takes keep a pairing
// from starting.
TEST(ServerList, TicksKeepToWhatThePhoneTakes)
{
    // 70000 is above the highest port, 65535, so this entry is refused. With the 70 boxes the list
    // has 71 entries, of which 70 are ticked.
    std::string servers = R"({"name":"Bad port","ssh":["me@b"],"hosts":["b"],"port":70000})";
    std::vector<std::string> names;
    for (int i = 0; i < 70; ++i) {
        names.push_back("box-" + std::to_string(i));
        servers += R"(,{"name":")" + names.back() + R"(","local":true})";
    }
    Harness h(R"({"servers":[)" + servers + "]}");
    EXPECT_EQ(h.model->selected().size(), 70u);
    EXPECT_FALSE(h.model->isSelected("Bad port"));
    EXPECT_EQ(h.model->phoneRefusal(h.model->config().servers[0]), "the phone takes ports from 1 to 65535; this entry has 70000.");
    // Asking for the tick outright is ignored as well.
    h.model->setSelected("Bad port", true);
    EXPECT_FALSE(h.model->isSelected("Bad port"));

    EXPECT_EQ(h.model->tooManyChecked(), "The phone takes up to 64 servers; 70 are checked.");
    // 70 is over the limit of 64, so the start ends in Failed and no session is held.
    h.turn([](PairModel& m) { m.startPairing(); });
    EXPECT_EQ(h.model->phase(), PairModel::Phase(PairModel::Failed{"The phone takes up to 64 servers; 70 are checked."}));
    EXPECT_FALSE(h.model->hasSession());

    h.takeChanges();
    // 70 less 6 is 64, exactly the limit, and the start below is accepted.
    h.model->setSelected(std::vector<std::string>(names.begin(), names.begin() + 6), false);
    EXPECT_EQ(h.takeChanges(), std::vector{Field::selected}); // one change for the lot
    EXPECT_EQ(h.model->tooManyChecked(), std::nullopt);
    h.turn([](PairModel& m) { m.startPairing(); });
    EXPECT_TRUE(is<PairModel::Waiting>(h.model->phase())) << describe(h.model->phase());
}

TEST(ServerList, ThisComputerWithoutAnSshServerIsMarkedWhileThatIsTrue)
{
    Harness h(R"({"servers":[{"name":"Here","local":true},{"name":"Other port","local":true,"port":2222},)"
              R"({"name":"nas","ssh":["admin@nas"],"hosts":["nas"]}]})");
    ASSERT_TRUE(h.settle([&] { return true; }));
    const auto& entries = h.model->config().servers;
    EXPECT_TRUE(h.model->silentLocalPorts().empty());

    h.system->sshServerRunning = false;
    h.model->checkLocalSsh();
    // The first entry gives no port and counts as 22, the second gives 2222. The answer comes in a
    // later turn, so it is waited for.
    ASSERT_TRUE(h.settle([&] { return h.model->silentLocalPorts() == std::set<std::int64_t>{22, 2222}; }));
    EXPECT_TRUE(h.model->localSshMissing(entries[0]));
    EXPECT_TRUE(h.model->localSshMissing(entries[1]));
    EXPECT_FALSE(h.model->localSshMissing(entries[2])); // only this computer's entries

    h.system->sshServerRunning = true;
    h.model->checkLocalSsh();
    ASSERT_TRUE(h.settle([&] { return h.model->silentLocalPorts().empty(); }));
    EXPECT_FALSE(h.model->localSshMissing(entries[0]));
}

TEST(ServerList, AvailableHostsLeaveOutHostsAlreadyListed)
{
    // nas has no ssh list and Empty has an empty one, so both are left out by their entry name;
    // the other two go by the ssh list.
    Harness h(R"({"servers":[{"name":"nas"},{"name":"Build box","ssh":["-p","2222","build"]},)"
              R"({"name":"Odd","ssh":["other","-v"]},{"name":"Empty","ssh":[]}]})");
    h.dir.write("ssh_config", "Host nas\n  HostName 10.0.0.5\nHost build\n  User deploy\nHost other\nHost web\n"
                              "  HostName web.example\n  User www\nHost Empty\n");
    std::vector<std::string> aliases;
    for (const auto& host : h.model->availableHosts()) aliases.push_back(host.alias);
    // "build" ends an entry's ssh list; "other" does not (it is not the last element).
    EXPECT_THAT(aliases, ElementsAre("other", "web"));
}

TEST(ServerList, CopyLinkPutsTheLinkTextOnThePasteboard)
{
    Harness h;
    h.model->copyLink();
    h.model->startPairing();
    h.model->copyLink();
    // Both calls reach the pasteboard, the first made before pairing has given the link its text.
    EXPECT_THAT(h.system->copied, ElementsAre("", h.model->link()));
    EXPECT_TRUE(h.model->link().starts_with("tarnwick://pair?v=3&k=m&h=127.0.0.1&p=")) << h.model->link();
}

// The QR code is the link's, ten pixels a module with a four-module margin, shown at half its pixel size.
TEST(ServerList, QrCodeOfTheLinkIsDrawnAtTwoPixelsAPoint)
{
    Harness h;
    h.system->name = std::nullopt;
    h.model->startPairing();
    ASSERT_TRUE(h.model->qr());
    const auto modules = Platform::qrModules(h.model->link());
    ASSERT_TRUE(modules);
    const auto& qr = *h.model->qr();
    // Four margin modules on either side make 8, so a code of 21 modules would be (21 + 8) * 10 =
    // 290 pixels wide and shown at 145 points.
    const int pixels = static_cast<int>(modules->size() + 8) * 10;
    EXPECT_EQ(qr.image.width, pixels);
    EXPECT_EQ(qr.image.height, pixels);
    EXPECT_EQ(qr.pointWidth, pixels / 2);
    EXPECT_EQ(qr.pointHeight, pixels / 2);
    // Decoding the drawn image shows that it can be read, and that it carries this very link.
    EXPECT_THAT(Platform::qrDecode(qr.image), ElementsAre(h.model->link()));
    EXPECT_TRUE(h.model->link().ends_with("&n=Computer")) << "the name when the platform gives none";
}

TEST(Observers, EachHearsEveryChangeAndMayLeaveWhileBeingTold)
{
    Harness h;
    std::vector<std::string> heard;
    // Declared before the lambda, which refers to it: the id is filled in when observe returns,
    // before a change is published.
    PairModel::ObserverId first = 0;
    first = h.model->observe([&](Field field) {
        heard.push_back(std::string("first ") + nameOf(field));
        h.model->unobserve(first);
    });
    h.model->observe([&](Field field) { heard.push_back(std::string("second ") + nameOf(field)); });

    // The first observer leaves while this change is being handed out. The second must still hear
    // it, and by the next change the first is gone.
    h.model->setSelected("x", true);
    h.model->dismissProblem();
    EXPECT_THAT(heard, ElementsAre("first selected", "second selected", "second problem"));
}

} // namespace
