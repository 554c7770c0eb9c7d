#include "setup/keys/KeyWords.hpp"

namespace PairKit::Words {

std::string localKeyFailed(const std::string& error)
{
    return "The computer couldn't add this device's key: " + error;
}

std::string sudoKeyLog(const std::string& name, const std::string& user, const std::string& line)
{
    return "✗ " + name + ": adding a key for " + user +
           " needs sudo, which only the tarnwick-pair command can ask for. Run it in a terminal, or add this line to " +
           user + "'s ~/.ssh/authorized_keys:\n" + line;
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
    return "  · " + name + ": host keys taken from this computer's known_hosts.";
}

const std::string& untrustedServer()
{
    static const std::string text =
        "this computer doesn't trust the server yet. Connect once from a terminal (ssh) to trust it, then pair again";
    return text;
}

const std::string& changedHostKey()
{
    static const std::string text = "its host key is not the one this computer knows";
    return text;
}

std::string changedHostKeyLog(const std::string& name, const std::string& removeCommand)
{
    return "✗ " + name + ": " + changedHostKey() +
           ": it may have been reinstalled, or someone may be in between. Check it, then remove the old key with `" +
           removeCommand + "` and pair again.";
}

std::string changedHostKeyPending(const std::string& name)
{
    return name +
           "'s host key is not the one the computer knows, so this device's key wasn't added. Check the server there, "
           "then pair again.";
}

const std::string& noSshServer()
{
    static const std::string text =
        "This computer has no SSH server running, so the phone can't sign in here yet. Install one with `sudo apt "
        "install openssh-server`.";
    return text;
}

const std::string& passwordNotGiven()
{
    static const std::string text = "the password wasn't given";
    return text;
}

std::string revokeNeedsSudo(const std::string& name, const std::string& tag)
{
    return "✗ " + name + ": needs sudo. Run `tarnwick-pair revoke " + tag +
           "` in a terminal, or remove the line ending in " + tag + " by hand.";
}

} // namespace PairKit::Words
