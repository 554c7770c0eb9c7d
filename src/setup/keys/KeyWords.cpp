#include "setup/keys/KeyWords.hpp"

#include "platform/language/Language.hpp"

namespace PairKit::Words {
namespace {

// Both a log line on this computer and a note for the phone.
constexpr const char* noSshServerText = i18n_noop(
    "This computer has no SSH server running, so the phone can't sign in here yet. Install one with `sudo apt "
    "install openssh-server`.");

} // namespace

// The notes below travel to the phone in English: the phone shows them in its own language choice.

std::string localKeyFailed(const std::string& error)
{
    return "The computer couldn't add this device's key: " + error;
}

std::string sudoKeyLog(const std::string& name, const std::string& user, const std::string& line)
{
    // TRANSLATORS: {name} is a server, {user} the account on it; the key line follows on the next line.
    return "✗ " + i18n("{name}: adding a key for {user} needs sudo, which only the tarnwick-pair command can ask for. "
                       "Run it in a terminal, or add this line to {user}'s ~/.ssh/authorized_keys:",
                       {{"name", name}, {"user", user}}) +
           "\n" + line;
}

std::string sudoKeyPending(const std::string& name, const std::string& user)
{
    return "Add this device's key for " + user + " on " + name +
           ": it needs sudo, so run tarnwick-pair in a terminal on the computer.";
}

std::string manualKeyPending(const std::string& name, const std::string& user)
{
    return "Add this device's key for " + user + " on " + name + "; the computer shows the line.";
}

std::string hostKeysFromKnownHosts(const std::string& name)
{
    // TRANSLATORS: {name} is a server.
    return "  · " + i18n("{name}: host keys taken from this computer's known_hosts.", {{"name", name}});
}

std::string untrustedServer()
{
    // TRANSLATORS: why a key could not be added, shown in parentheses after "couldn't add the key automatically".
    return i18n("this computer doesn't trust the server yet. Connect once from a terminal (ssh) to trust it, then "
                "pair again");
}

std::string changedHostKey()
{
    // TRANSLATORS: why a key could not be added, shown in parentheses after "couldn't add the key automatically".
    return i18n("its host key is not the one this computer knows");
}

std::string changedHostKeyLog(const std::string& name, const std::string& removeCommand)
{
    // TRANSLATORS: {name} is a server; {command} is an ssh-keygen command line.
    return "✗ " + i18n("{name}: its host key is not the one this computer knows: it may have been reinstalled, or "
                       "someone may be in between. Check it, then remove the old key with `{command}` and pair again.",
                       {{"name", name}, {"command", removeCommand}});
}

std::string changedHostKeyPending(const std::string& name)
{
    return name +
           "'s host key is not the one the computer knows, so this device's key wasn't added. Check the server there, "
           "then pair again.";
}

std::string noSshServer() { return i18n(noSshServerText); }

const std::string& noSshServerNote()
{
    static const std::string text = noSshServerText;
    return text;
}

std::string passwordNotGiven()
{
    // TRANSLATORS: why a key could not be added, shown in parentheses after "couldn't add the key automatically".
    return i18n("the password wasn't given");
}

std::string revokeNeedsSudo(const std::string& name, const std::string& tag)
{
    // TRANSLATORS: {name} is a server; {tag} names the device's key, the last word of its line.
    return "✗ " + i18n("{name}: needs sudo. Run `tarnwick-pair revoke {tag}` in a terminal, or remove the line ending "
                       "in {tag} by hand.",
                       {{"name", name}, {"tag", tag}});
}

} // namespace PairKit::Words
