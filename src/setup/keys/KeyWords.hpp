#pragma once

#include <string>

// Server setup and revocation: log lines and the notes a device receives for a server left undone.
namespace PairKit::Words {

// A local key could not be added; `error` says why.
std::string localKeyFailed(const std::string& error);
// The log line for a sudo entry in a run that cannot ask for a password; `line` is the key line.
std::string sudoKeyLog(const std::string& name, const std::string& user, const std::string& line);
// The note for that entry.
std::string sudoKeyPending(const std::string& name, const std::string& user);
// The note for an entry whose key must be added by hand.
std::string manualKeyPending(const std::string& name, const std::string& user);
// "  · {name}: host keys taken from this computer's known_hosts."
std::string hostKeysFromKnownHosts(const std::string& name);
// Why ssh failed when it refused the server's unknown host key.
std::string untrustedServer();
// Why ssh failed when the server's host key is not the one known_hosts holds for it.
std::string changedHostKey();
// The log line for such a server: what it may mean and `removeCommand`, which removes the old key.
std::string changedHostKeyLog(const std::string& name, const std::string& removeCommand);
// The note for such a server.
std::string changedHostKeyPending(const std::string& name);
// The log text for this computer when no SSH server answers on it, in the user's language.
std::string noSshServer();
// The same sentence as the note for the phone, in English.
const std::string& noSshServerNote();
// Why ssh failed when its password question was not answered.
std::string passwordNotGiven();
// Revocation of `tag` on a sudo entry in a run that cannot ask for a password.
std::string revokeNeedsSudo(const std::string& name, const std::string& tag);

} // namespace PairKit::Words
