// What the phone takes, judged before a pairing, and what ssh says of a changed host key.
#include "setup/keys/ChangedHostKey.hpp"
#include "setup/phone/PhoneLimits.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace PairKit;

// Runs phoneRefusal over a table of entries and compares the whole answer: nullopt means the phone
// takes the entry, and a text is matched word for word, so rewording a refusal means changing it
// here too.
TEST(PhoneLimits, RefusalsNameTheRuleAnEntryBreaks)
{
    // This entry passes every rule, as the first row checks, so a refusal in a row built from it
    // comes from that row's edit.
    const PairEntry good{.name = "web-01", .ssh = std::vector<std::string>{"web"}, .user = "deploy",
                         .hosts = std::vector<std::string>{"10.0.0.5"}};
    // Edits a copy and leaves good as it was, so the rows do not depend on their order.
    const auto with = [&](auto edit) {
        PairEntry entry = good;
        edit(entry);
        return entry;
    };
    // The size rows sit just past their limit: 9 addresses against 8, 254 characters against 253,
    // 129 against 128. A missing user and an empty one differ: the local entry without a user is
    // accepted, the one with an empty string is refused.
    const std::pair<PairEntry, std::optional<std::string>> cases[] = {
        {good, std::nullopt},
        {PairEntry{.name = "Here", .local = true}, std::nullopt}, // this computer's own addresses and account
        {with([](PairEntry& e) { e.hosts = std::vector<std::string>(9, "h"); }),
         "the phone takes at most 8 addresses; this entry has 9."},
        {with([](PairEntry& e) { e.hosts = std::vector<std::string>{"h", std::string(254, 'a')}; }),
         "the phone takes addresses of at most 253 characters; this entry has one of 254."},
        {with([](PairEntry& e) { e.hosts = std::vector<std::string>{""}; }), "the phone takes no empty address; this entry has one."},
        {with([](PairEntry& e) { e.port = 0; }), "the phone takes ports from 1 to 65535; this entry has 0."},
        {with([](PairEntry& e) { e.name = std::string(129, 'n'); }),
         "the phone takes names of at most 128 characters; this entry's has 129."},
        {PairEntry{.name = "Here", .local = true, .user = ""}, "the phone needs an account; this entry has none."},
        // What the setup cannot work with at all.
        {with([](PairEntry& e) { e.hosts.reset(); }), "needs an address and a user"},
        {with([](PairEntry& e) { e.user.reset(); e.ssh.reset(); }), "needs an address and a user"},
        {with([](PairEntry& e) { e.user = "Admin"; }), "needs an address and a user"},
    };
    for (const auto& [entry, refusal] : cases) EXPECT_EQ(phoneRefusal(entry, "anna"), refusal) << entry.name;
}

TEST(PhoneLimits, CountsWhatReachesThePhoneAgainstItsLimit)
{
    // Equal entries are not merged: these 64 copies count as 64.
    std::vector<PairEntry> entries(64, PairEntry{.name = "h", .local = true});
    // Port 70000 is above 65535, so this entry is refused and left out of the count: 65 entries
    // give 64.
    entries.push_back(PairEntry{.name = "broken", .local = true, .port = 70'000});
    EXPECT_EQ(phoneCount(entries, "anna"), 64u);
    // The limit itself is still allowed; a message comes only from 65 on.
    EXPECT_EQ(tooManyForPhone(64, ChosenIn::window), std::nullopt);
    EXPECT_EQ(tooManyForPhone(70, ChosenIn::window), "The phone takes up to 64 servers; 70 are checked.");
    // Only the last word depends on where the servers were picked: "checked" in the window,
    // "chosen" in the terminal.
    EXPECT_EQ(tooManyForPhone(65, ChosenIn::terminal), "The phone takes up to 64 servers; 65 are chosen.");

    const std::vector<std::string> eight{"a", "b", "c", "d", "e", "f", "g", "h"};
    EXPECT_EQ(hostKeysForPhone({"a", "a"}), (std::vector<std::string>{"a", "a"})); // within the limit: as found
    std::vector<std::string> repeated{"a", "a", "b", "b", "c", "d", "e", "f", "g", "h", "i"};
    // Eleven keys are over the limit of eight, so repeats go first and leave nine, a to i; the
    // first eight stay in order and i is cut.
    EXPECT_EQ(hostKeysForPhone(repeated), eight);
}

TEST(ChangedHostKeys, ReadFromWhatSshSays)
{
    // As OpenSSH 9 (double quotes) and 10 (single quotes) print it, the warning banner shortened.
    for (const std::string quote : {"\"", "'"}) {
        // Names the quote style in a failure message, since both passes run the same checks.
        SCOPED_TRACE("quoted with " + quote);
        const std::string changed = "@    WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED!     @\n"
                                    "IT IS POSSIBLE THAT SOMEONE IS DOING SOMETHING NASTY!\n"
                                    "Offending ECDSA key in /home/anna/.ssh/known_hosts:3\n"
                                    "  remove with:\n"
                                    "  ssh-keygen -f " + quote + "/home/anna/.ssh/known_hosts" + quote + " -R " + quote +
                                    "[10.0.0.5]:2222" + quote + "\n"
                                    "Host key for [10.0.0.5]:2222 has changed and you have requested strict checking.\n"
                                    "Host key verification failed.\n";
        const auto change = changedHostKey(changed);
        // Stops the test here when nothing was found, because reading an empty optional below
        // would be undefined.
        ASSERT_TRUE(change);
        EXPECT_EQ(*change, (ChangedHostKey{"[10.0.0.5]:2222", "/home/anna/.ssh/known_hosts"}));
        // The file is .ssh/known_hosts under the given home, so the command leaves out -f.
        EXPECT_EQ(removeOldKeyCommand(*change, "/home/anna"), "ssh-keygen -R '[10.0.0.5]:2222'");
        // With another home the same file is no longer the default and must be named with -f.
        EXPECT_EQ(removeOldKeyCommand(*change, "/root"), "ssh-keygen -f '/home/anna/.ssh/known_hosts' -R '[10.0.0.5]:2222'");
    }

    // Without ssh's advice line the target still comes from its last word.
    const auto bare = changedHostKey("REMOTE HOST IDENTIFICATION HAS CHANGED!\nHost key for box has changed and you have "
                                     "requested strict checking.\n");
    ASSERT_TRUE(bare);
    // This text names no known_hosts file, so the second field stays empty.
    EXPECT_EQ(*bare, (ChangedHostKey{"box", ""}));
    // A single quote inside the target closes the quoting, adds an escaped quote and opens it
    // again. The empty file gives no -f.
    EXPECT_EQ(removeOldKeyCommand({"it's", ""}, "/home/anna"), "ssh-keygen -R 'it'\\''s'");

    // The closing line alone is not enough: ssh prints it for an unknown host too, so the
    // changed-key warning has to be there.
    EXPECT_EQ(changedHostKey("Host key verification failed.\n"), std::nullopt); // a server never seen
}
