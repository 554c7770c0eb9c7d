#include "RemoteFixture.hpp"

#include "setup/keys/KeyWords.hpp"
#include "setup/run/SshPrompting.hpp"
#include "support/Daemons.hpp"

#include <gmock/gmock.h>

#include <sys/stat.h>

using namespace PairKit;
using TestSupport::Sshd;
using testing::AllOf;
using testing::Contains;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

namespace fs = std::filesystem;

namespace {

// One question the askpass program was started for.
struct Question {
    std::string folder; // TARNWICK_PAIR_ASKPASS as it saw it
    std::string prompt; // its argument
};

// SHA256:… of this machine's ED25519 host key, which the fixture's server presents.
std::string hostKeyFingerprint()
{
    std::string output;
    TestSupport::runProgram({"/usr/bin/ssh-keygen", "-lf", "/etc/ssh/ssh_host_ed25519_key.pub"}, &output);
    // Cuts the second field out of ssh-keygen's line: "256 SHA256:Ab3x root@box (ED25519)" gives
    // "SHA256:Ab3x".
    const auto start = output.find("SHA256:");
    return output.substr(start, output.find(' ', start) - start);
}

} // namespace

// ssh runs that ask through an askpass program: a stand-in script plays the user at the dialogs.
class AskpassRunsTest : public RemoteTest {
protected:
    void SetUp() override
    {
        // These must be set before the base class sets up the server. The tests use password
        // logins 0 to 2 and extra login 0.
        sshdOptions.passwordLogins = 3;
        sshdOptions.extraLogins = 1;
        RemoteTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so without this check the
        // rest would run on a fixture that was not set up.
        if (IsSkipped()) return;
        const fs::path script = temp.write("askpass/answer", askpassScript());
        // The script is started as a program, so it needs the execute permission.
        fs::permissions(script, fs::perms::owner_all);
        dialogs = Prompting::dialogs(script);
    }

    // Records each question in asked-SERVER; answers a yes/no question with the word in trust-SERVER and a
    // password question with the next line of passwords-SERVER. "cancel", or no line left, is the real
    // dialog's Cancel: the unanswered line on ssh's standard error, then ssh is ended.
    static std::string askpassScript()
    {
        // The used password is deleted after it is read, so with "wrong horse" and then the right
        // one, the first question gets the wrong password and the second the right one. A host key
        // question exits earlier and uses up no password. On Cancel the parent process, ssh, is
        // ended so that it cannot ask again. The unanswered line is spliced in between single
        // quotes, so it must not contain one itself.
        return R"(#!/bin/sh
dir=$(dirname "$0")
server=$TARNWICK_PAIR_SERVER
printf '%s\n%s\n----\n' "$TARNWICK_PAIR_ASKPASS" "$1" >> "$dir/asked-$server"
case "$1" in
*'(yes/no'*) cat "$dir/trust-$server"; exit 0 ;;
esac
answer=$(head -n 1 "$dir/passwords-$server" 2>/dev/null)
sed -i 1d "$dir/passwords-$server" 2>/dev/null
if [ -z "$answer" ] || [ "$answer" = cancel ]; then
    echo ')" + std::string(Askpass::unansweredLine) +
               R"(' >&2
    kill -TERM $PPID
    exit 1
fi
printf '%s\n' "$answer"
)";
    }

    // An empty password list makes the script act as if Cancel was pressed. Trust defaults to
    // "no", so a host key question that a test did not plan for is refused.
    void answer(const std::string& server, const std::vector<std::string>& passwords, const std::string& trust = "no")
    {
        std::string lines;
        for (const auto& password : passwords) lines += password + "\n";
        temp.write("askpass/passwords-" + server, lines);
        temp.write("askpass/trust-" + server, trust + "\n");
    }

    std::vector<Question> asked(const std::string& server) const
    {
        std::vector<Question> questions;
        std::string records = TestSupport::readFileText(temp / "askpass" / ("asked-" + server));
        // A prompt can span several lines, so the first newline ends the folder and the "----"
        // line ends the record. For "/t\nPw?\n----\n", folderEnd is 2 and end is 6, which gives
        // "/t" and the three characters "Pw?"; erasing 6 + 6 characters then leaves nothing.
        for (std::size_t end; (end = records.find("\n----\n")) != std::string::npos; records.erase(0, end + 6)) {
            const auto folderEnd = records.find('\n');
            questions.push_back({records.substr(0, folderEnd), records.substr(folderEnd + 1, end - folderEnd - 1)});
        }
        return questions;
    }

    // The script appends to its records, so without this a second run's count would include the
    // questions of the first.
    void forgetQuestions() const
    {
        for (const auto& file : fs::directory_iterator(temp / "askpass"))
            if (file.path().filename().string().starts_with("asked-")) fs::remove(file.path());
    }

    // A password-only account of the fixture as a plain entry.
    PairEntry passwordEntry(std::size_t index, const std::string& name) const
    {
        return plainEntry(sshd->passwordLogins()[index], name);
    }

    // Sudo needs the terminal: in the dialogs way the entry keeps its note and nothing is asked.
    PairEntry sudoEntry() const
    {
        PairEntry entry = plainEntry(sshd->admin(), "Sudo box");
        entry.sudo = true;
        return entry;
    }

    PairEntry unknownServerEntry(const std::string& name) const
    {
        // ssh has no stored host key under this alias, so the login starts with the yes/no
        // question. The account needs no password, which leaves that as the one question.
        const auto& account = sshd->extraLogins()[0];
        return remoteEntry(name, sshd->sshArgs(Sshd::unknownAlias, account), account);
    }

    auto addedFor(const std::string& name, const Sshd::Account& account) const
    {
        return Contains("✓ " + name + ": key added for " + account.name);
    }

    auto notAdded(const std::string& name, const Sshd::Account& account, const std::string& reason) const
    {
        // Just the two ends of the message are fixed here; the wording between them is left open.
        return Contains(AllOf(StartsWith("✗ " + name + ": couldn't add the key automatically (" + reason + "). "),
                              EndsWith("Add this line to " + account.name + "'s ~/.ssh/authorized_keys there:\n" + phoneLine)));
    }

    Prompting dialogs;
};

TEST_F(AskpassRunsTest, PasswordQuestionsGoToTheAskpassProgramForEachServerSideBySide)
{
    const auto& accounts = sshd->passwordLogins();
    answer("Right", {Sshd::password});
    answer("Retried", {"wrong horse", Sshd::password});
    answer("Cancelled", {"cancel", Sshd::password});

    const SetUpRun run = setUpWith({passwordEntry(0, "Right"), passwordEntry(1, "Retried"), passwordEntry(2, "Cancelled"),
                                    plainEntry(), sudoEntry()},
                                   dialogs);

    EXPECT_THAT(run.log, addedFor("Right", accounts[0]));
    EXPECT_THAT(run.log, addedFor("Retried", accounts[1]));
    EXPECT_THAT(run.log, notAdded("Cancelled", accounts[2], PairKit::Words::passwordNotGiven()));
    EXPECT_THAT(run.log, addedFor("Build box", sshd->login()));
    EXPECT_THAT(run.log, Contains(PairKit::Words::sudoKeyLog("Sudo box", sshd->admin().name, phoneLine)));
    for (const auto& line : run.log) EXPECT_THAT(line, Not(HasSubstr(std::string(Askpass::unansweredLine))));
    EXPECT_TRUE(sshd->canLogIn(accounts[0], phoneKey));
    EXPECT_TRUE(sshd->canLogIn(accounts[1], phoneKey));
    EXPECT_FALSE(sshd->canLogIn(accounts[2], phoneKey));

    const auto folder = askpassFolder();
    ASSERT_TRUE(folder);
    struct stat info{};
    ASSERT_EQ(::stat(folder->c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_THAT(folder->filename().string(), StartsWith("tarnwick-pair-askpass-"));
    const std::string question = accounts[1].name + "@127.0.0.1's password: ";
    const auto retried = asked("Retried");
    ASSERT_EQ(retried.size(), 2u) << "a wrong password is asked again";
    for (const auto& [seenFolder, prompt] : retried) {
        EXPECT_EQ(seenFolder, folder->string());
        EXPECT_EQ(prompt, question);
    }
    EXPECT_EQ(asked("Right").size(), 1u);
    EXPECT_EQ(asked("Cancelled").size(), 1u) << "Cancel ends ssh rather than letting it ask again";
    EXPECT_THAT(asked("Build box"), IsEmpty());
    EXPECT_THAT(asked("Sudo box"), IsEmpty());
}

TEST_F(AskpassRunsTest, BatchModeAsksNothingAndFailsThePasswordAccountAsBefore)
{
    // The right password is laid out even so, so a question asked by mistake would show up both as
    // a record and as an added key.
    answer("Right", {Sshd::password});
    const SetUpRun run = setUpWith({passwordEntry(0, "Right")}, Prompting::never());
    EXPECT_THAT(run.log, notAdded("Right", sshd->passwordLogins()[0],
                                  sshd->passwordLogins()[0].name + "@127.0.0.1: Permission denied (publickey,password)."));
    EXPECT_THAT(asked("Right"), IsEmpty());
}

TEST_F(AskpassRunsTest, AServerNeverReachedIsTrustedOnlyWhenTheQuestionIsAnsweredYes)
{
    const std::string hostKey = "[127.0.0.1]:" + std::to_string(sshd->port());
    answer("Doubted", {}, "no");
    const SetUpRun doubted = setUpWith({unknownServerEntry("Doubted"), plainEntry()}, dialogs);
    EXPECT_THAT(doubted.log, notAdded("Doubted", sshd->extraLogins()[0], PairKit::Words::untrustedServer()));
    EXPECT_THAT(doubted.log, addedFor("Build box", sshd->login()));
    EXPECT_EQ(TestSupport::readFileText(sshd->unknownKnownHosts()), "");
    const auto questions = asked("Doubted");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_THAT(questions[0].prompt, AllOf(StartsWith("The authenticity of host '" + hostKey),
                                           HasSubstr("ED25519 key fingerprint is " + hostKeyFingerprint() + ".\n"),
                                           EndsWith("(yes/no/[fingerprint])? ")));

    answer("Trusted", {}, "yes");
    const SetUpRun trusted = setUpWith({unknownServerEntry("Trusted")}, dialogs);
    EXPECT_THAT(trusted.log, addedFor("Trusted", sshd->extraLogins()[0]));
    EXPECT_TRUE(sshd->canLogIn(sshd->extraLogins()[0], phoneKey));
    EXPECT_THAT(TestSupport::readFileText(sshd->unknownKnownHosts()), StartsWith(hostKey + " ssh-ed25519 "));
    EXPECT_EQ(asked("Trusted").size(), 1u);
}

TEST_F(AskpassRunsTest, RevocationAsksForPasswordsAndACancelledOneKeepsTheKeyAndTheDevice)
{
    const auto& accounts = sshd->passwordLogins();
    answer("Right", {Sshd::password});
    answer("Cancelled", {Sshd::password});
    const SetUpRun run = setUpWith({passwordEntry(0, "Right"), passwordEntry(1, "Cancelled"), plainEntry()}, dialogs);
    ASSERT_TRUE(sshd->canLogIn(accounts[0], phoneKey) && sshd->canLogIn(accounts[1], phoneKey)) << run.log.back();
    forgetQuestions();

    answer("Right", {Sshd::password});
    answer("Cancelled", {"cancel"});
    bool accepted = false;
    EXPECT_THAT(revokeWith({passwordEntry(0, "Right"), passwordEntry(1, "Cancelled"), plainEntry(), sudoEntry()}, tag,
                           &accepted, dialogs),
                ElementsAre("✓ Right",
                            "✗ Cancelled: couldn't connect (the password wasn't given). Remove the line ending in " +
                                std::string(tag) + " from its authorized_keys by hand.",
                            "✓ Build box", PairKit::Words::revokeNeedsSudo("Sudo box", tag),
                            "Kept in Paired Devices so you can try again."));
    EXPECT_TRUE(accepted);
    EXPECT_FALSE(sshd->canLogIn(accounts[0], phoneKey));
    EXPECT_TRUE(sshd->canLogIn(accounts[1], phoneKey));
    EXPECT_FALSE(sshd->canLogIn(sshd->login(), phoneKey));
    EXPECT_TRUE(deviceKept());
    EXPECT_EQ(asked("Right").size(), 1u);
    EXPECT_EQ(asked("Cancelled").size(), 1u);
}
