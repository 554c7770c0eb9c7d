#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

// $HOME when it is set and not empty, else the password database's entry for this user; empty when
// neither says.
std::filesystem::path homeDirectory();

// The password database's home directory for the user running the process (whatever $HOME says);
// empty when it has none.
std::filesystem::path accountHomeDirectory();

// The password database's name for the user running the process; empty when it has none.
std::string loginName();

// The name people know this computer by: on Linux the pretty host name (PRETTY_HOSTNAME of
// /etc/machine-info, as hostnamectl sets it), else the host name. Nothing when neither is known.
std::optional<std::string> computerName();
// "Computer": the name given in links when computerName() has none.
const std::string& computerNameFallback();

// The value of PRETTY_HOSTNAME in the text of a machine-info file (environment-file syntax: one
// KEY=value per line, the value optionally in single or double quotes, '#' comments).
std::optional<std::string> prettyHostName(std::string_view machineInfo);

} // namespace Platform
