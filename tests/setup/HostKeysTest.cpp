/*
 * Checks how SSH host key fingerprints are gathered from three sources: public key files in a
 * directory, the text a remote script printed, and the known-hosts lookup of ssh-keygen. For the
 * first two, the real ssh-keygen supplies the expected value, so the code under test has to agree
 * with OpenSSH itself. The lookup runs against a small script that records its arguments and
 * prints fixed lines. Input that yields no key is expected to give an empty list, not an error.
 */
#include "setup/keys/HostKeys.hpp"

#include "support/Sshd.hpp"
#include "support/TempDir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace PairKit;

namespace {

const std::string ed25519 = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl host";

// ssh-keygen -lf prints the bit count, a space, then the fingerprint. The cut starts after the
// first space and takes 50 characters: 7 for "SHA256:" plus 43 of base64.
std::string keygenPrint(const std::filesystem::path& file)
{
    std::string output;
    TestSupport::runProgram({"/usr/bin/ssh-keygen", "-lf", file}, &output);
    return output.substr(output.find(' ') + 1, 50);
}

} // namespace

TEST(HostKeys, LocalKeysAreTheHostKeyFilesInNameOrderAsOpenSSHPrintsThem)
{
    TestSupport::TempDir dir;
    for (const char* type : {"rsa", "ecdsa", "ed25519"}) {
        TestSupport::runProgram({"/usr/bin/ssh-keygen", "-q", "-t", type, "-N", "", "-f", dir / ("ssh_host_" + std::string(type) + "_key")});
    }
    // Has the right name but no key inside, so it must be skipped without spooling the other three
    // results.
    dir.write("ssh_host_broken_key.pub", "not a key\n");
    dir.write("ssh_host_dsa_key", "private keys are never read"); // no .pub: not listed
    // A valid key whose name lacks the ssh_host_ prefix. It would make a fourth result if names
    // weren't checked.
    dir.write("other_key.pub", ed25519);

    const auto prints = localHostKeys(dir.path());
    ASSERT_EQ(prints.size(), 3u);
    // The keys were generated with rsa first, so this order shows sorting by name, not by
    // creation.
    EXPECT_EQ(prints, (std::vector<std::string>{keygenPrint(dir / "ssh_host_ecdsa_key.pub"),
                                                keygenPrint(dir / "ssh_host_ed25519_key.pub"),
                                                keygenPrint(dir / "ssh_host_rsa_key.pub")}));
    for (const auto& print : prints) EXPECT_THAT(print, testing::MatchesRegex("SHA256:[A-Za-z0-9+/]{43}"));
    EXPECT_TRUE(localHostKeys(dir / "missing").empty());
}

TEST(HostKeys, ScriptOutputKeysFollowTheMarker)
{
    TestSupport::TempDir dir;
    const auto file = dir.write("k.pub", ed25519 + "\n");
    const std::string expected = keygenPrint(file);

    // The key before the marker must be ignored. The one after it is padded with spaces and a
    // carriage return and must still parse, while the cat error after it adds nothing.
    const std::string output = ed25519 + "\nTARNWICK-KEY-INSTALLED\n---TARNWICK-HOSTKEYS---\n  " + ed25519 +
                               "  \r\ncat: /etc/ssh/ssh_host_dsa_key.pub: No such file or directory\n";
    EXPECT_EQ(hostKeysInOutput(output), std::vector<std::string>{expected});
    EXPECT_TRUE(hostKeysInOutput(ed25519 + "\n").empty());
    EXPECT_TRUE(hostKeysInOutput("---TARNWICK-HOSTKEYS---\nssh-ed25519 !!!notbase64 x\n").empty());
}

TEST(HostKeys, KnownHostsAreAskedForTheRightTargetAndReadAsPrinted)
{
    // ssh-keygen reads the account's own known-hosts file; a stand-in prints a recorded answer.
    TestSupport::TempDir dir;
    // Writes its arguments one per line to "args" beside itself, so the exact command line can be
    // compared afterwards.
    const auto fake = dir.write("ssh-keygen", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\n"
                                              "echo '# Host [192.0.2.7]:2222 found: line 1'\n"
                                              "echo '[192.0.2.7]:2222 ED25519 SHA256:AAAA'\n"
                                              "echo '# Host [192.0.2.7]:2222 found: line 4'\n"
                                              "echo 'box.example ED25519 SHA256:AAAA'\n"
                                              "echo '256 SHA256:BBBB box (ECDSA)'\n");
    chmod(fake.c_str(), 0755);
    // Comment lines are dropped, both line layouts are understood, and the repeated SHA256:AAAA is
    // kept twice.
    EXPECT_EQ(knownHostKeys("192.0.2.7", 2222, fake), (std::vector<std::string>{"SHA256:AAAA", "SHA256:AAAA", "SHA256:BBBB"}));
    EXPECT_EQ(dir.read("args"), "-F\n[192.0.2.7]:2222\n-l\n");
    knownHostKeys("192.0.2.7", 22, fake);
    // Port 22 is looked up by the bare host; port 2222 above needed the [host]:port form.
    EXPECT_EQ(dir.read("args"), "-F\n192.0.2.7\n-l\n");
    EXPECT_TRUE(knownHostKeys("h", 22, (dir / "missing").string()).empty());
}
