#include "ui/askpass/AskpassMode.hpp"

#include "platform/files/FileDescriptor.hpp"
#include "platform/files/Files.hpp"
#include "platform/language/Language.hpp"
#include "setup/run/Prompting.hpp"
#include "ui/askpass/AskedPrompts.hpp"
#include "ui/askpass/AskpassDialog.hpp"
#include "ui/look/AppIdentity.hpp"
#include "ui/look/QtLanguage.hpp"

#include <QApplication>
#include <QFileSystemWatcher>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace AskpassMode {
namespace {

using Kind = AskpassQuestion::Kind;

std::string_view environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Two writes rather than one joined string, which would be one more copy of a secret to wipe.
bool writeLine(int fd, std::string_view text)
{
    return Platform::writeFully(fd, Platform::viewOf(text)) && Platform::writeFully(fd, Platform::viewOf("\n"));
}

// Our turn to show a dialog: an exclusive lock on "<folder>/lock", held until the descriptor closes.
// Waits for the question on screen to be answered. Throws std::system_error naming the lock.
Platform::FileDescriptor takeTurn(const std::filesystem::path& folder)
{
    const std::filesystem::path path = folder / "lock";
    const auto failed = [&path] {
        // TRANSLATORS: a line in the pairing's log; the reason follows after a colon.
        return std::system_error(errno, std::generic_category(),
                                 i18n("can't wait for the other questions at {path}", {{"path", path.string()}}));
    };
    Platform::FileDescriptor lock(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock) throw failed();
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR) throw failed();
    }
    return lock;
}

// Whether the process `ssh` asked `prompt` before; from now on it has.
bool askedBefore(const std::filesystem::path& folder, pid_t ssh, std::string_view prompt)
{
    const AskedPrompts asked(folder);
    asked.forgetEnded();
    const auto process = AskedPrompts::running(ssh);
    if (!process) return false;
    const bool before = asked.askedBefore(*process, prompt);
    asked.record(*process, prompt);
    return before;
}

AskpassQuestion::Kind kindOf(std::string_view prompt)
{
    return AskpassQuestion::kindOf(prompt, environment("SSH_ASKPASS_PROMPT"));
}

} // namespace

bool requested()
{
    return !environment(PairKit::Askpass::folderVariable).empty();
}

int run(int argc, char** argv, std::chrono::milliseconds within)
{
    // No core dump with the answer in it, and no other process of this account may read our memory.
    ::prctl(PR_SET_DUMPABLE, 0);
    const Ends ends{.ssh = ::getppid()};
    // A question whose ssh has ended (cancelled by the app, say) has no one left to answer.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != ends.ssh) return 1;

    const std::string prompt = argc > 1 ? argv[1] : "";
    const std::filesystem::path folder(environment(PairKit::Askpass::folderVariable));
    Platform::FileDescriptor turn;
    try {
        turn = takeTurn(folder);
    } catch (const std::system_error& error) {
        writeLine(ends.notes, std::string("tarnwick-pair: ") + error.what());
        return unanswered(kindOf(prompt), ends);
    }

    // Only the program's name goes to Qt: ssh's prompt is no option of Qt's, whatever it starts with.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    followUsersLanguage();
    identifyApplication();
    AskpassDialog dialog(question(prompt, ends.ssh, folder), within);
    // The app removes its folder when it quits; a question still on screen then has no one to answer.
    const auto appGone = [&folder] {
        std::error_code ignored;
        return !std::filesystem::exists(folder, ignored);
    };
    QFileSystemWatcher appFolder({QString::fromStdString(folder.string())});
    QObject::connect(&appFolder, &QFileSystemWatcher::directoryChanged, &dialog, [&] {
        if (appGone()) dialog.reject();
    });
    if (appGone()) return unanswered(dialog.question().kind, ends);
    dialog.present();
    dialog.exec();
    return deliver(dialog, ends);
}

AskpassQuestion question(std::string_view prompt, pid_t ssh, const std::filesystem::path& folder)
{
    const Kind kind = kindOf(prompt);
    const bool repeated = askedBefore(folder, ssh, prompt);
    return {.kind = kind,
            .prompt = std::string(prompt),
            .server = std::string(environment(PairKit::Askpass::serverVariable)),
            .refused = repeated && kind == Kind::secret};
}

int deliver(AskpassDialog& dialog, const Ends& ends)
{
    const Kind kind = dialog.question().kind;
    if (dialog.result() != QDialog::Accepted) return unanswered(kind, ends);
    switch (kind) {
    case Kind::secret: {
        bool written = false;
        dialog.useSecret([&](std::string_view secret) { written = writeLine(ends.answer, secret); });
        return written ? 0 : 1;
    }
    case Kind::yesNo: return writeLine(ends.answer, "yes") ? 0 : 1;
    case Kind::changedKey: return writeLine(ends.answer, "no") ? 0 : 1;
    case Kind::confirm:
    case Kind::notice: return 0;
    }
    return 1;
}

int unanswered(Kind kind, const Ends& ends)
{
    switch (kind) {
    case Kind::secret:
        writeLine(ends.notes, PairKit::Askpass::unansweredLine);
        if (ends.ssh > 1) ::kill(ends.ssh, SIGTERM); // never 0 or -1, which would reach whole groups
        return 1;
    case Kind::yesNo:
    case Kind::changedKey: return writeLine(ends.answer, "no") ? 0 : 1;
    case Kind::confirm: return 1;
    case Kind::notice: return 0;
    }
    return 1;
}

} // namespace AskpassMode
