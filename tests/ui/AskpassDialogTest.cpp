// The askpass dialog inside the process: what each way of closing it gives ssh, the note on a refused
// password and the markers behind it, where the keyboard focus starts, and that the password reaches
// neither the accessibility tree nor memory we keep.
#include "platform/files/FileDescriptor.hpp"
#include "setup/run/Prompting.hpp"
#include "support/TempDir.hpp"
#include "ui/UiFixture.hpp"
#include "ui/askpass/AskedPrompts.hpp"
#include "ui/askpass/AskpassDialog.hpp"
#include "ui/askpass/AskpassMode.hpp"
#include "ui/look/Style.hpp"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <tuple>

// posix_spawn() takes the environment as an argument; the child gets this process's own.
extern char** environ;

namespace UiTest {
namespace {

using namespace std::chrono_literals;
using Kind = AskpassQuestion::Kind;

// Keeps the trailing space that ssh sends. The dialog's label is expected without it.
const std::string passwordPrompt = "alice@127.0.0.1's password: ";
const std::string hostKeyPrompt =
    "The authenticity of host '[127.0.0.1]:22999 ([127.0.0.1]:22999)' can't be established.\n"
    "ED25519 key fingerprint is SHA256:MvSk2d0yGXxZ4Gq1Xk5mRZ7r3vC1b8tHnQe0aJpLw9s.\n"
    "This key is not known by any other names.\n"
    "Are you sure you want to continue connecting (yes/no/[fingerprint])? ";
// What deliver() writes to the notes when a password question is left unanswered, with the newline
// that ends it.
const std::string unanswered = std::string(PairKit::Askpass::unansweredLine) + "\n";
// ssh asks about a key of a type it has not seen while it knows another key for the server.
const std::string otherKeyKnownPrompt =
    "The authenticity of host '[127.0.0.1]:22999 ([127.0.0.1]:22999)' can't be established\n"
    "but keys of different type are already known for this host.\n"
    "ED25519 key fingerprint is SHA256:MvSk2d0yGXxZ4Gq1Xk5mRZ7r3vC1b8tHnQe0aJpLw9s.\n"
    "Are you sure you want to continue connecting (yes/no/[fingerprint])? ";

// A process in ssh's place. It holds SIGTERM blocked, so a SIGTERM sent to it stays pending where the
// test reads it, the moment kill() has returned. It idles reading a pipe that only the test holds, so
// it ends with the test whatever way the test ends.
class StandInSsh {
public:
    StandInSsh()
    {
        int input[2];
        // On failure pid_ keeps its initial -1, which open() catches before it goes on. O_CLOEXEC
        // matters for the writing end: a child that inherited it would hold its own input open and
        // would not see it end.
        if (pipe2(input, O_CLOEXEC) != 0) return;
        held_.reset(input[1]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The copy made by dup2 does not carry the close-on-exec flag, so the child keeps the pipe
        // as its standard input after exec.
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGTERM);
        // A signal mask survives exec, so cat starts with SIGTERM blocked and is not ended by it.
        posix_spawnattr_setsigmask(&attributes, &blocked);
        // Without this flag posix_spawn() ignores the mask set above.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        char* const argv[] = {const_cast<char*>("/bin/cat"), nullptr};
        // posix_spawn() returns an error number and may leave pid_ undefined when it fails, hence
        // the explicit -1.
        if (posix_spawn(&pid_, argv[0], &actions, &attributes, argv, environ) != 0) pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        // The child has its own copy of the reading end, so this one is no longer needed here.
        close(input[0]);
    }
    ~StandInSsh()
    {
        // The order matters: closing the writing end lets cat read the end of its input and exit,
        // and only then can waitpid() return. The other way round it would wait for ever, as
        // SIGTERM is blocked in the child.
        held_.reset();
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    // A copy would wait for the same child a second time.
    StandInSsh(const StandInSsh&) = delete;
    StandInSsh& operator=(const StandInSsh&) = delete;

    pid_t pid() const { return pid_; }

    bool sentTerm() const
    {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            // kill() addresses the process, so the signal shows up in ShdPnd, the set shared by
            // its threads, and not in SigPnd. The value is a hexadecimal mask with signal n at bit
            // n - 1. SIGTERM is 15, so a pending one gives 4000, and shifting that right by 14
            // leaves 1.
            if (line.starts_with("ShdPnd:")) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
        }
        // Reached when the status file cannot be read or lacks the line. That must fail the test,
        // because a plain false would look like an ssh that was left alone.
        ADD_FAILURE() << "no pending signals of the stand-in";
        return false;
    }

private:
    Platform::FileDescriptor held_;
    pid_t pid_ = -1;
};

// One end of what ssh reads from the askpass program.
class Captured {
public:
    Captured()
    {
        // Nothing reads until text() is called, so what is written has to fit into the pipe's
        // buffer. The short answers and notes here do.
        int fds[2];
        EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
        read_.reset(fds[0]);
        write_.reset(fds[1]);
    }
    // Only lent out: the descriptor stays owned by this object, and text() closes it.
    int fd() const { return write_.get(); }
    // Everything written, once the writing end is closed.
    std::string text()
    {
        // read() reports the end only when no writing end is open any more. Without this reset the
        // loop below would block once the pipe is empty.
        write_.reset();
        std::string all;
        char buffer[256];
        ssize_t n;
        while ((n = read(read_.get(), buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<std::size_t>(n));
        return all;
    }

private:
    Platform::FileDescriptor read_, write_;
};

struct Delivered {
    int status;
    std::string answer; // what ssh read from standard output
    std::string notes;  // what reached ssh's standard error
    // True when a SIGTERM is pending at the process in ssh's place.
    bool sshEnded;
};

// The server is fixed to web1, the name that the expected title and label use.
AskpassQuestion question(Kind kind, const std::string& prompt, bool refused = false)
{
    return {.kind = kind, .prompt = prompt, .server = "web1", .refused = refused};
}

class AskpassDialogTest : public ::testing::Test {
public: // for the tables of ways to answer
    // A new dialog, and a new process in the place of the ssh that asks.
    void open(AskpassQuestion asked, std::chrono::milliseconds within = AskpassMode::answerWithin)
    {
        // The previous dialog goes before the next one opens, so its window can neither hold the
        // keyboard focus nor be the active one.
        dialog.reset();
        ssh = std::make_unique<StandInSsh>();
        ASSERT_GT(ssh->pid(), 0);
        dialog = std::make_unique<AskpassDialog>(std::move(asked), within);
        dialog->present();
        // Key presses and focus checks need the active window, so no test goes on before the
        // dialog is that.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }

    // Sent to the window, not to a widget, so Qt picks the receiver from the focus. That is how
    // Return reaches the default button and Escape the dialog.
    void press(Qt::Key key) { QTest::keyClick(dialog->windowHandle(), key); }
    void click(const QString& text)
    {
        QPushButton* button = showing<QPushButton>(dialog.get(), text);
        ASSERT_TRUE(button) << text.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QLineEdit* field() { return dialog->findChild<QLineEdit*>(); }
    // Key by key, each with its text, as a keyboard types it (keyClicks knows only ASCII).
    void type(const QString& text)
    {
        // Delivered straight to the field, wherever the focus is. The key code is unknown on
        // purpose: the field inserts the text that comes with the event.
        for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, field(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    // Waits for the dialog to close and hands its answer over as the app's askpass mode does.
    Delivered delivered()
    {
        // Waiting also runs the event loop, which the dialog's own time limit needs to expire. A
        // closed dialog is only hidden, so its answer can still be read from it.
        EXPECT_TRUE(waitFor([this] { return !dialog->isVisible(); }));
        Captured answer, notes;
        const int status = AskpassMode::deliver(*dialog, {.answer = answer.fd(), .notes = notes.fd(), .ssh = ssh->pid()});
        // Braced initialisers run from left to right, after deliver() has returned, so both pipes
        // are already filled when they are read.
        return {status, answer.text(), notes.text(), ssh->sentTerm()};
    }

    // Declared before the dialog and therefore destroyed after it.
    std::unique_ptr<StandInSsh> ssh;
    std::unique_ptr<AskpassDialog> dialog;
};

TEST_F(AskpassDialogTest, OkGivesSshExactlyThePasswordAndEmptiesTheField)
{
    open(question(Kind::secret, passwordPrompt));
    EXPECT_EQ(dialog->windowTitle(), "Password for web1");
    // A dialog to the window manager, with nothing to minimise or maximise.
    EXPECT_EQ(dialog->windowType(), Qt::Dialog);
    EXPECT_FALSE(dialog->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    ASSERT_TRUE(showing<QLabel>(dialog.get(), "Connecting to “web1”"));
    ASSERT_TRUE(showing<QLabel>(dialog.get(), "alice@127.0.0.1's password:"));
    // The outer blanks and the ö check that nothing is trimmed and that the answer goes out as
    // UTF-8.
    type(QStringLiteral(" pa55 wörd "));
    // QString shares its data until one side changes it. Wiping the field's buffer in place
    // therefore shows in this copy, whereas merely clearing the field would leave the password
    // readable here.
    const QString fieldsCopy = field()->text(); // shares the field's own buffer
    press(Qt::Key_Return); // OK is the default button
    const Delivered result = delivered();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.answer, " pa55 wörd \n");
    EXPECT_EQ(result.notes, "");
    EXPECT_FALSE(result.sshEnded);
    EXPECT_TRUE(field()->text().isEmpty());
    // The text has 11 characters as QString counts them, the two outer blanks included and the ö
    // as one, so 11 zeros are expected in its place.
    EXPECT_EQ(fieldsCopy, QString(11, QChar(0))) << "the field's copy was not wiped";
}

TEST_F(AskpassDialogTest, APasswordQuestionLeftUnansweredEndsSsh)
{
    // Each way is a name for the trace and an action on the open dialog. The last does nothing and
    // leaves it to the time limit.
    const std::vector<std::pair<std::string, std::function<void(AskpassDialogTest&)>>> ways{
        {"Cancel", [](AskpassDialogTest& t) { t.click("Cancel"); }},
        {"Escape", [](AskpassDialogTest& t) { t.press(Qt::Key_Escape); }},
        {"closing the window", [](AskpassDialogTest& t) { t.dialog->close(); }},
        {"no answer in time", [](AskpassDialogTest&) {}},
    };
    for (const auto& [way, act] : ways) {
        SCOPED_TRACE(way);
        // Only the timed row gets the short limit, so the others cannot be closed by the clock
        // before their action runs.
        open(question(Kind::secret, passwordPrompt), way == "no answer in time" ? 100ms : AskpassMode::answerWithin);
        // A half-typed password must not reach ssh, which is why the answer is expected to be
        // empty and not this text.
        type(QStringLiteral("typed but not sent"));
        act(*this);
        const Delivered result = delivered();
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.answer, "");
        EXPECT_EQ(result.notes, unanswered);
        EXPECT_TRUE(result.sshEnded);
    }
}

TEST_F(AskpassDialogTest, AHostKeyIsTrustedOnlyByItsButton)
{
    // Here leaving the question is an answer too: ssh reads "no" with exit status 0, so unlike a
    // password question there is no note to write and no signal to send.
    const std::vector<std::tuple<std::string, std::function<void(AskpassDialogTest&)>, std::string>> ways{
        {"Trust This Server", [](AskpassDialogTest& t) { t.click("Trust This Server"); }, "yes\n"},
        {"Return", [](AskpassDialogTest& t) { t.press(Qt::Key_Return); }, "no\n"}, // Cancel is the default
        {"Cancel", [](AskpassDialogTest& t) { t.click("Cancel"); }, "no\n"},
        {"Escape", [](AskpassDialogTest& t) { t.press(Qt::Key_Escape); }, "no\n"},
        {"closing the window", [](AskpassDialogTest& t) { t.dialog->close(); }, "no\n"},
        {"no answer in time", [](AskpassDialogTest&) {}, "no\n"},
    };
    for (const auto& [way, act, answer] : ways) {
        SCOPED_TRACE(way);
        open(question(Kind::yesNo, hostKeyPrompt), way == "no answer in time" ? 100ms : AskpassMode::answerWithin);
        act(*this);
        const Delivered result = delivered();
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.answer, answer);
        EXPECT_EQ(result.notes, "");
        EXPECT_FALSE(result.sshEnded);
    }
}

TEST_F(AskpassDialogTest, AHostKeyQuestionShowsSshsTextWithOurSentenceForItsQuestion)
{
    open(question(Kind::yesNo, hostKeyPrompt));
    // The start of the fingerprint serves only to find the right label among those shown.
    const QLabel* text = firstVisible<QLabel>(dialog.get(), [](QLabel* l) { return l->text().contains("SHA256:MvSk"); });
    ASSERT_TRUE(text);
    // The expected text ends before the line feed that precedes ssh's closing question, so the
    // label has no empty last line.
    EXPECT_EQ(text->text().toStdString(), hostKeyPrompt.substr(0, hostKeyPrompt.find("\nAre you sure")));
    // Selectable text lets the user copy the fingerprint to compare it elsewhere.
    EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(showing<QLabel>(dialog.get(), "Trust it only if this is the server's own fingerprint."));
    EXPECT_FALSE(firstVisible<QLabel>(dialog.get(), [](QLabel* l) { return l->text().contains("yes/no"); }));
}

// While another key is known for the server nothing here trusts the new one: the one button answers "no".
TEST_F(AskpassDialogTest, AKeyBesideAnotherKnownOneIsNeverTrustedFromHere)
{
    // The kind is passed in directly. That this prompt leads to changedKey is checked with
    // kindOf() further down.
    open(question(Kind::changedKey, otherKeyKnownPrompt));
    EXPECT_FALSE(firstVisible<QPushButton>(dialog.get(), [](QPushButton* b) { return b->text().contains("Trust"); }));
    EXPECT_TRUE(firstVisible<QLabel>(dialog.get(), [](QLabel* l) { return l->text().contains("knows another key"); }));
    // Closing still hands ssh an answer with status 0, so it gets a plain "no" and no signal.
    click("Close");
    const Delivered result = delivered();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.answer, "no\n");
}

TEST_F(AskpassDialogTest, AConfirmationAnswersByExitStatusAlone)
{
    for (const auto& [button, status] : {std::pair{"OK", 0}, {"Cancel", 1}}) {
        SCOPED_TRACE(button);
        open(question(Kind::confirm, "Allow use of key /home/alice/.ssh/id_ed25519?"));
        click(button);
        const Delivered result = delivered();
        EXPECT_EQ(result.status, status);
        // The joined text is empty only if both parts are: neither an answer nor a note is
        // written, even for Cancel.
        EXPECT_EQ(result.answer + result.notes, "");
        EXPECT_FALSE(result.sshEnded);
    }
}

TEST_F(AskpassDialogTest, TheFocusStartsInThePasswordFieldOrOnTheDefaultButton)
{
    // Gives a button by its label and any other widget by its class name, so one column of the
    // table can describe both.
    const auto focused = [] {
        QWidget* widget = QApplication::focusWidget();
        if (auto* button = qobject_cast<QPushButton*>(widget)) return button->text().toStdString();
        return std::string(widget ? widget->metaObject()->className() : "nothing");
    };
    // The two questions that can be accepted start on Cancel, so a Return typed without looking
    // refuses. Only the secret has a field to start in, and the notice has just its Close button
    // to focus.
    for (const auto& [kind, prompt, expected] :
         {std::tuple{Kind::secret, passwordPrompt, "QLineEdit"}, {Kind::yesNo, hostKeyPrompt, "Cancel"},
          {Kind::confirm, std::string("Allow use of key?"), "Cancel"},
          {Kind::notice, std::string("Confirm user presence for key ED25519-SK"), "Close"}}) {
        SCOPED_TRACE(prompt);
        open(question(kind, prompt));
        EXPECT_EQ(focused(), expected);
    }
}

// Every text a screen reader can reach: names, values, descriptions and the text interface's content.
void collectTexts(QAccessibleInterface* node, QStringList& texts)
{
    // Also ends the recursion where child() has no interface to give.
    if (!node) return;
    for (const QAccessible::Text kind : {QAccessible::Name, QAccessible::Value, QAccessible::Description, QAccessible::Help})
        texts << node->text(kind);
    // Read as well as the Value, since a widget can expose its content here and not there.
    if (QAccessibleTextInterface* text = node->textInterface()) texts << text->text(0, text->characterCount());
    for (int i = 0; i < node->childCount(); ++i) collectTexts(node->child(i), texts);
}

TEST_F(AskpassDialogTest, ThePasswordIsInNoTextAScreenReaderReaches)
{
    open(question(Kind::secret, passwordPrompt));
    const QString secret = QStringLiteral("Sw0rdfish-9");
    type(secret);
    EXPECT_EQ(field()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field()->accessibleName(), "Password");
    QStringList texts;
    collectTexts(QAccessible::queryAccessibleInterface(dialog.get()), texts);
    // Without this check an empty tree would pass, as the loop below would have nothing to
    // compare.
    EXPECT_TRUE(texts.contains("Password")) << "the field was not reached";
    for (const QString& text : texts) EXPECT_FALSE(text.contains(secret)) << text.toStdString();
}

TEST_F(AskpassDialogTest, ARepeatedPasswordQuestionFromTheSameSshSaysTheLastAnswerWasRefused)
{
    TestSupport::TempDir folder;
    // Both processes stay alive through the test, so their ids are certain to differ while the
    // prompts are the same.
    const StandInSsh first, second;
    // Each call both looks for an earlier marker in the folder and leaves its own. So the first
    // call with a prompt finds nothing and the second, from the same process, finds the first.
    const auto ask = [&folder](const std::string& prompt, const StandInSsh& ssh) {
        return AskpassMode::question(prompt, ssh.pid(), folder.path());
    };
    EXPECT_FALSE(ask(passwordPrompt, first).refused);
    const AskpassQuestion repeated = ask(passwordPrompt, first);
    EXPECT_TRUE(repeated.refused);
    EXPECT_FALSE(ask(passwordPrompt, second).refused) << "another ssh process";
    EXPECT_FALSE(ask("alice@127.0.0.1's password for sudo: ", first).refused) << "another prompt";
    // Asked once to leave a possible marker, so the next line shows that even a repeated host key
    // question is not marked as refused.
    ask(hostKeyPrompt, first);
    EXPECT_FALSE(ask(hostKeyPrompt, first).refused) << "only secrets are refused";

    // Returns the text of the visible label that starts with "That ", or an empty string when
    // there is none. Whenever it finds one it also checks that it has the warning colour.
    const auto note = [this] {
        const QLabel* label = firstVisible<QLabel>(dialog.get(), [](QLabel* l) { return l->text().startsWith("That "); });
        if (label) {
            EXPECT_EQ(label->palette().color(QPalette::WindowText), Style::warning());
        }
        return label ? label->text().toStdString() : "";
    };
    open(repeated);
    EXPECT_EQ(note(), "That password was refused. Try again.");
    // The flag is set by hand here, as only the wording is tested: the note follows the prompt and
    // says passphrase where the prompt does.
    open(question(Kind::secret, "Enter passphrase for key '/home/alice/.ssh/id_ed25519': ", true));
    EXPECT_EQ(note(), "That passphrase was refused. Try again.");
    // The dialog is a new one, so a note from the refused question before it would have to come
    // from this question's own data.
    open(question(Kind::secret, passwordPrompt));
    EXPECT_EQ(note(), "");
}

TEST(AskedPromptsTest, AMarkerNamesItsProcessByStartTimeAndGoesWithIt)
{
    TestSupport::TempDir folder;
    const AskedPrompts asked(folder.path());
    // Gives the process id together with the start time, or nothing when no such process exists.
    const auto self = AskedPrompts::running(getpid());
    ASSERT_TRUE(self);
    auto ending = std::make_unique<StandInSsh>();
    const auto ended = AskedPrompts::running(ending->pid());
    ASSERT_TRUE(ended);
    asked.record(*self, hostKeyPrompt);
    asked.record(*ended, passwordPrompt);
    // A file that is not a marker, to show that forgetEnded() leaves it alone.
    folder.write("lock", "");

    EXPECT_TRUE(asked.askedBefore(*self, hostKeyPrompt));
    EXPECT_FALSE(asked.askedBefore(*self, "ED25519 key fingerprint is SHA256:MvSk2d0yGXxZ4Gq1Xk5mRZ7r3vC1b8tHnQe0aJpLw9s."))
        << "one line of a prompt is not the prompt";
    // The system reuses process ids, so an id alone could tie a new ssh to the marker of an older
    // one. The start time tells them apart.
    EXPECT_FALSE(asked.askedBefore({self->pid, "1"}, hostKeyPrompt)) << "the same id, started at another time";

    // The destructor waits for the child, and that is needed: an ended process that nobody has
    // waited for still has its entry under /proc.
    ending.reset(); // ended and reaped
    EXPECT_FALSE(AskedPrompts::running(ended->pid));
    asked.forgetEnded();
    EXPECT_FALSE(asked.askedBefore(*ended, passwordPrompt));
    EXPECT_TRUE(asked.askedBefore(*self, hostKeyPrompt));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) left.push_back(entry.path().filename());
    // The directory is listed in no fixed order, so the names are sorted before they are compared.
    std::ranges::sort(left);
    // A marker's name holds only the process: id 4321 with start time 98765 gives
    // asked-4321-98765. The marker of the ended process is gone.
    EXPECT_EQ(left, (std::vector<std::string>{"asked-" + std::to_string(self->pid) + "-" + self->startTime, "lock"}));
}

TEST(AskpassQuestionTest, SshsQuestionsByKind)
{
    // A hint of "confirm" or "none" goes with a confirmation or a notice. With an empty hint the
    // prompt's own text has to tell a secret from the two kinds of host key question.
    for (const auto& [prompt, hint, kind] : {
             std::tuple{passwordPrompt, "", Kind::secret},
             {std::string("Enter passphrase for key '/home/alice/.ssh/id_ed25519': "), "", Kind::secret},
             {hostKeyPrompt, "", Kind::yesNo},
             {otherKeyKnownPrompt, "", Kind::changedKey},
             {std::string("Please type 'yes', 'no' or the fingerprint: "), "", Kind::yesNo},
             {std::string("Allow use of key /home/alice/.ssh/id_ed25519?\nKey fingerprint SHA256:abc."), "confirm", Kind::confirm},
             {std::string("Confirm user presence for key ED25519-SK SHA256:abc"), "none", Kind::notice},
         }) {
        EXPECT_EQ(AskpassQuestion::kindOf(prompt, hint), kind) << prompt;
    }
    // The window's title says what is asked, and of which server.
    for (const auto& [prompt, hint, server, title] : {
             // The title names the server in each form, but without a server it is the app's name,
             // even for a password prompt. A secret that is neither called password nor passphrase
             // gets the general wording.
             std::tuple{passwordPrompt, "", "web1", "Password for web1"},
             {std::string("Enter passphrase for key '/home/alice/.ssh/id_ed25519': "), "", "web1", "Passphrase for web1"},
             {std::string("Verification code: "), "", "web1", "Question from web1"},
             {hostKeyPrompt, "", "Box", "Trust Box?"},
             {std::string("Allow use of key /home/alice/.ssh/id_ed25519?"), "confirm", "Box", "Question from Box"},
             {passwordPrompt, "", "", "Tarnwick Pair"},
         }) {
        const AskpassQuestion question{.kind = AskpassQuestion::kindOf(prompt, hint), .prompt = prompt, .server = server};
        EXPECT_EQ(question.title(), title) << prompt;
    }
    // Asked again after an answer ssh did not take, the question is all there is to show.
    EXPECT_EQ(AskpassQuestion::withoutClosingQuestion("Please type 'yes', 'no' or the fingerprint: "),
              "Please type 'yes', 'no' or the fingerprint:");
}

} // namespace
} // namespace UiTest
