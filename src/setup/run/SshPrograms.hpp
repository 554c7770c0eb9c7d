#pragma once

#include <string>

namespace PairKit {

// The system's OpenSSH programs, the same path on every platform we ship on.
inline const std::string sshPath = "/usr/bin/ssh";
inline const std::string sshKeygenPath = "/usr/bin/ssh-keygen";

} // namespace PairKit
