// The model follows its files: what other programs write is shown as it comes, edits go to the file as
// it is on disk, and the model's own writes are not shown a second time. Real files, the real watch.

#include "ModelFixture.hpp"
#include "support/UnusableFile.hpp"

#include "platform/files/Files.hpp"
#include "setup/list/ConfigFile.hpp"

#include <gmock/gmock.h>

#include <fstream>

using namespace ModelTest;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

using Names = std::vector<std::string>;

const std::string twoServers = R"({"servers":[{"name":"Build box","ssh":["build"],"user":"tester","hosts":["build"]},)"
                               R"({"name":"nas","ssh":["nas"],"user":"tester","hosts":["nas"]}]})";

Names namesOf(const PairConfig& config)
{
    Names names;
    for (const auto& entry : config.servers) names.push_back(entry.name);
    return names;
}

std::string listOf(const Names& names)
{
    PairConfig config;
    for (const auto& name : names)
        config.servers.push_back({.name = name, .ssh = std::vector<std::string>{name}, .user = "tester",
                                  .hosts = std::vector<std::string>{name}});
    return PairKit::encodeConfig(config);
}

PairKit::NewServer server(const std::string& alias)
{
    return {.host = {.alias = alias}, .name = alias, .user = "tester", .addresses = alias};
}

void writeInPlace(const std::filesystem::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// How programs other than the app write the list.
struct Writer {
    const char* what;
    void (*write)(const std::filesystem::path& file, const std::string& text);
};
const Writer writers[] = {
    {"an atomic replace", [](const std::filesystem::path& file, const std::string& text) {
         Platform::writeFileAtomically(file, Platform::bytesOf(text));
     }},
    {"an editor's write to a temporary file and rename", [](const std::filesystem::path& file, const std::string& text) {
         const auto temporary = file.parent_path() / ".pair.json.swp";
         writeInPlace(temporary, text);
         std::filesystem::rename(temporary, file);
     }},
    {"a plain write in place", writeInPlace},
};

bool shows(const Harness& h, const Names& names) { return namesOf(h.model->config()) == names; }

} // namespace

TEST(Following, ChangesWrittenElsewhereAreShownAndTicksOfListedServersStay)
{
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.what);
        Harness h(twoServers, Files::followed);
        h.model->setSelected("nas", false);
        writer.write(h.system->config, listOf({"Build box", "nas", "hostB"}));
        ASSERT_TRUE(h.settle([&] { return shows(h, {"Build box", "nas", "hostB"}); })) << "never shown";
        EXPECT_THAT(h.model->selected(), ElementsAre("Build box", "hostB")) << "new servers come ticked";

        writer.write(h.system->config, listOf({"nas", "hostB"}));
        ASSERT_TRUE(h.settle([&] { return shows(h, {"nas", "hostB"}); })) << "the removal never shown";
        EXPECT_THAT(h.model->selected(), ElementsAre("hostB"));
        EXPECT_FALSE(h.model->problem());
    }
}

// Deleted, the list stays on screen (nothing written in its place); written again, it is shown.
TEST(Following, ADeletedListStaysUntilItIsWrittenAgain)
{
    Harness h(twoServers, Files::followed);
    std::filesystem::remove(h.system->config);
    h.dir.write("devices/tarnwick-abcd1234.pub", "key\n"); // its arrival shows the deletion was seen
    ASSERT_TRUE(h.settle([&] { return !h.model->devices().empty(); }));
    EXPECT_THAT(namesOf(h.model->config()), ElementsAre("Build box", "nas"));
    EXPECT_FALSE(std::filesystem::exists(h.system->config));

    writeInPlace(h.system->config, listOf({"hostB"}));
    EXPECT_TRUE(h.settle([&] { return shows(h, {"hostB"}); }));
}

// A change that leaves the file unusable: the problem is shown, the last good list stays, no edit
// writes over the file, and once it is fixed it is shown again.
TEST(Following, AnUnreadableChangeKeepsTheLastGoodListAndIsNeverWrittenOver)
{
    for (const auto& [what, spoil] : TestSupport::spoilings()) {
        SCOPED_TRACE(what);
        Harness h(twoServers, Files::followed);
        spoil(h.system->config);
        ASSERT_TRUE(h.settle([&] { return h.model->problem().has_value(); })) << "the problem never shown";
        EXPECT_THAT(*h.model->problem(), testing::StartsWith("Couldn't read " + h.system->config.string() + ": "));
        EXPECT_THAT(namesOf(h.model->config()), ElementsAre("Build box", "nas"));

        const std::string spoiled = TestSupport::snapshot(h.system->config);
        h.model->dismissProblem();
        h.model->addServer(server("web"));
        EXPECT_EQ(TestSupport::snapshot(h.system->config), spoiled);
        EXPECT_THAT(*h.model->problem(), testing::HasSubstr("couldn't be read, so it was left as it is"));

        std::filesystem::remove_all(h.system->config);
        writeInPlace(h.system->config, listOf({"hostB"}));
        EXPECT_TRUE(h.settle([&] { return shows(h, {"hostB"}); }));
    }
}

// The app adds while another program adds or removes: both edits are in the file, also when the app
// had not yet seen the other one.
TEST(Following, EditsOfTheAppAndOfOtherProgramsAreAllKept)
{
    Harness h(twoServers, Files::followed);
    PairKit::editServerList(h.system->config, PairKit::adding(server("hostB")));
    ASSERT_TRUE(h.settle([&] { return shows(h, {"Build box", "nas", "hostB"}); }));
    h.model->addServer(server("hostC"));
    EXPECT_THAT(namesOf(PairKit::loadConfig(h.system->config).config), ElementsAre("Build box", "nas", "hostB", "hostC"));

    // Not yet seen by the app when it adds: the file as it is now is what gets the edit.
    PairKit::editServerList(h.system->config, PairKit::removing("nas"));
    h.model->addServer(server("hostD"));
    const Names expected = {"Build box", "hostB", "hostC", "hostD"};
    EXPECT_THAT(namesOf(PairKit::loadConfig(h.system->config).config), ElementsAreArray(expected));
    EXPECT_TRUE(shows(h, expected));

    // The other program's name taken meanwhile: refused as any taken name, and the list shows why.
    PairKit::editServerList(h.system->config, PairKit::adding(server("hostE")));
    h.model->addServer({.host = {.alias = "other"}, .name = "hostE", .user = "tester", .addresses = "x"});
    EXPECT_EQ(h.model->problem(), "There's already a server called hostE.");
    EXPECT_EQ(namesOf(h.model->config()).back(), "hostE");
}

// The model's own write reaches the watch too, and is not shown a second time.
TEST(Following, TheModelsOwnEditsAreShownOnce)
{
    Harness h(twoServers, Files::followed);
    h.takeChanges();
    h.model->addServer(server("web"));
    h.model->removeServer("nas");
    EXPECT_EQ(h.takeChanges(), (std::vector{Field::config, Field::selected, Field::config, Field::selected}));

    // What the watch saw before this device file has been followed once the device is shown.
    h.dir.write("devices/tarnwick-abcd1234.pub", "key\n");
    ASSERT_TRUE(h.settle([&] { return !h.model->devices().empty(); }));
    EXPECT_EQ(h.takeChanges(), std::vector{Field::devices});
}

TEST(Following, DevicesPairedOrRemovedElsewhereComeAndGo)
{
    Harness h(twoServers, Files::followed); // no devices folder yet
    h.dir.write("devices/tarnwick-abcd1234.pub", "key\n");
    ASSERT_TRUE(h.settle([&] { return h.model->devices() == Names{"tarnwick-abcd1234"}; }));
    std::filesystem::remove_all(h.system->devices);
    ASSERT_TRUE(h.settle([&] { return h.model->devices().empty(); }));
    h.dir.write("devices/tarnwick-efgh5678.pub", "key\n"); // the folder made again
    EXPECT_TRUE(h.settle([&] { return h.model->devices() == Names{"tarnwick-efgh5678"}; }));
}

// The whole folder of the list and the devices removed and made again: both are followed again.
TEST(Following, AFolderDeletedAndMadeAgainIsFollowedAgain)
{
    Harness h(twoServers, Files::followed);
    h.dir.write("devices/tarnwick-abcd1234.pub", "key\n");
    ASSERT_TRUE(h.settle([&] { return !h.model->devices().empty(); }));
    std::filesystem::remove_all(h.dir.path());
    ASSERT_TRUE(h.settle([&] { return h.model->devices().empty(); })) << "the removal was never seen";

    std::filesystem::create_directories(h.dir.path());
    writeInPlace(h.system->config, listOf({"hostB"}));
    EXPECT_TRUE(h.settle([&] { return shows(h, {"hostB"}); })) << "the list written again was never shown";
    h.dir.write("devices/tarnwick-efgh5678.pub", "key\n");
    EXPECT_TRUE(h.settle([&] { return h.model->devices() == Names{"tarnwick-efgh5678"}; }));
}

// A pairing took its servers when it started: a change of the list meanwhile is shown, but the phone
// gets what was chosen.
TEST(Following, AChangeDuringAPairingLeavesThePairingAlone)
{
    Harness h(twoServers, Files::followed);
    h.turn([](PairModel& m) { m.startPairing(); });
    h.phone = std::make_unique<TestSupport::ScanningPhone>(h.model->link());
    ASSERT_TRUE(h.settle([&] { return is<PairModel::Confirming>(h.model->phase()); })) << describe(h.model->phase());

    Platform::writeFileAtomically(h.system->config, Platform::bytesOf(listOf({"hostB"})));
    ASSERT_TRUE(h.settle([&] { return shows(h, {"hostB"}); }));
    EXPECT_TRUE(is<PairModel::Confirming>(h.model->phase()));

    h.turn([](PairModel& m) { m.confirmCodes(); });
    ASSERT_TRUE(h.settle([&] { return is<PairModel::Done>(h.model->phase()); })) << describe(h.model->phase());
    const auto outcome = h.phone->outcome();
    ASSERT_TRUE(outcome && outcome->has_value());
    Names received;
    for (const auto& s : **outcome) received.push_back(s.name);
    EXPECT_THAT(received, ElementsAre("Build box", "nas"));
}
