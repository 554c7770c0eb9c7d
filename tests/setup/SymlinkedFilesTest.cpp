// Files kept in a dotfiles folder and reached through symlinks: every write lands in the file the link
// points to, and the link stays a link.
#include "support/SampleKey.hpp"
#include "support/TempDir.hpp"

#include "platform/files/Files.hpp"
#include "platform/text/Text.hpp"
#include "setup/devices/PairedDevices.hpp"
#include "setup/keys/Revoke.hpp"
#include "setup/keys/SetUp.hpp"
#include "setup/list/ConfigFile.hpp"

#include <gmock/gmock.h>

#include <system_error>

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Ends the phone's key line as its comment, names its .pub file in the devices folder and is what
// revoke() is given.
constexpr const char* tag = "tarnwick-abcd1234";

class SymlinkedFiles : public testing::Test {
protected:
    // `at` is relative to temp, but `target` is stored in the link as given. A relative target is
    // resolved from the folder that holds the link, so the one in home/.ssh needs ../../ to reach
    // dotfiles.
    void link(const fs::path& target, const fs::path& at)
    {
        fs::create_directories((temp / at).parent_path());
        fs::create_symlink(target, temp / at);
    }
    // Compares the path stored in the link, not the file it resolves to, so a link rewritten to
    // another path with the same destination fails too.
    void expectLink(const fs::path& at, const fs::path& target)
    {
        // ASSERT ends just this helper, before read_symlink would throw on a regular file; the
        // calling test goes on.
        ASSERT_TRUE(fs::is_symlink(temp / at)) << at << " was replaced";
        EXPECT_EQ(fs::read_symlink(temp / at), target);
    }

    TestSupport::TempDir temp;
};

} // namespace

TEST_F(SymlinkedFiles, PairingAndRevokingHereWriteThroughLinkedKeysAndDevicesFolder)
{
    // Relative and absolute links, as dotfile managers make both.
    const std::string otherKey = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOther user@laptop";
    // A key that is already there shows whether pairing adds its line or overwrites the file.
    temp.write("dotfiles/ssh/authorized_keys", otherKey + "\n");
    fs::create_directories(temp / "dotfiles/devices");
    link("../../dotfiles/ssh/authorized_keys", "home/.ssh/authorized_keys");
    link(temp / "dotfiles/devices", "config/devices");
    const PairKit::LocalPaths paths{.home = temp / "home", .hostKeyDirectory = temp / "no-host-keys"};
    const PairConfig config{{PairEntry{.name = "This computer", .local = true, .user = "me", .hosts = std::vector<std::string>{"10.0.0.2"}}}};
    const std::string phoneKey = TestSupport::SampleKey::keyLine(tag);
    const auto ignore = [](const std::string&) {};

    PairKit::setUp(Pairing::Request("Phone", phoneKey), config, "10.0.0.2", PairKit::Prompting::never(), temp / "config/devices", ignore, paths);
    expectLink("home/.ssh/authorized_keys", "../../dotfiles/ssh/authorized_keys");
    expectLink("config/devices", temp / "dotfiles/devices");
    // Read by its real path, not through the link: the old line is untouched and the new one
    // follows it.
    EXPECT_EQ(temp.read("dotfiles/ssh/authorized_keys"), otherKey + "\n" + phoneKey + "\n");
    EXPECT_EQ(temp.read("dotfiles/devices/" + std::string(tag) + ".pub"), phoneKey + "\n");
    EXPECT_THAT(PairKit::pairedDevices(temp / "config/devices"), ElementsAre(tag));

    // The same links are used again, now for a removal: the phone's line and its .pub file must
    // go, the other key must stay.
    PairKit::revoke(tag, config, PairKit::Prompting::never(), ignore, temp / "config/devices", paths);
    expectLink("home/.ssh/authorized_keys", "../../dotfiles/ssh/authorized_keys");
    expectLink("config/devices", temp / "dotfiles/devices");
    EXPECT_EQ(temp.read("dotfiles/ssh/authorized_keys"), otherKey + "\n");
    EXPECT_THAT(PairKit::pairedDevices(temp / "config/devices"), IsEmpty());
}

TEST_F(SymlinkedFiles, AtomicSavesFollowChainsAndDanglingLinksAndStopAtLoops)
{
    // pair.json -> linked.json -> dotfiles/pair.json, the last not written yet.
    link("linked.json", "pair.json");
    // create_symlink doesn't check its target, so both links can be made before anything exists at
    // their end.
    link("dotfiles/pair.json", "linked.json");
    // Only the folder is made. The save has to follow two links and then create the file.
    fs::create_directories(temp / "dotfiles");
    const PairConfig config{{PairEntry{.name = "nas"}}};
    PairKit::saveConfig(config, temp / "pair.json");
    expectLink("pair.json", "linked.json");
    expectLink("linked.json", "dotfiles/pair.json");
    EXPECT_EQ(PairKit::loadConfig(temp / "dotfiles/pair.json").config, config);
    // With no earlier file to take permissions from, the saved one is for its owner alone (0600).
    EXPECT_EQ(fs::status(temp / "dotfiles/pair.json").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // The linked file keeps its own permissions, and no temporary file is left in either folder.
    fs::permissions(temp / "dotfiles/pair.json", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // An empty config differs from the one saved first, so reading it back proves that this second
    // save replaced the contents.
    PairKit::saveConfig(PairConfig{}, temp / "pair.json");
    EXPECT_EQ(PairKit::loadConfig(temp / "pair.json").config, PairConfig{});
    EXPECT_EQ(fs::status(temp / "dotfiles/pair.json").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    std::vector<std::string> entries;
    // Paths are taken relative to temp. A temporary file left beside the links or in dotfiles
    // would be a fifth entry and fail the comparison.
    for (const auto& entry : fs::recursive_directory_iterator(temp.path())) entries.push_back(entry.path().lexically_relative(temp.path()));
    EXPECT_THAT(entries, testing::UnorderedElementsAre("pair.json", "linked.json", "dotfiles", "dotfiles/pair.json"));

    // loop-a leads to loop-b and back, so following them never arrives at a file.
    link("loop-b", "loop-a");
    link("loop-a", "loop-b");
    try {
        Platform::writeFileAtomically(temp / "loop-a", Platform::bytesOf("x"));
        ADD_FAILURE() << "a loop of links was written";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::too_many_symbolic_link_levels);
    }
    // The failed write must not have put a regular file in the link's place.
    expectLink("loop-a", "loop-b");
}
