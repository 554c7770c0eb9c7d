#include "ui/window/ServerSubtitle.hpp"

#include "ui/window/WindowWords.hpp"

#include "platform/language/Language.hpp"
#include "setup/list/ConfigFile.hpp"

namespace {

const std::string separator = " \u00b7 ";

} // namespace

std::string serverSubtitle(const PairEntry& entry, const std::optional<std::string>& account)
{
    if (entry.local.value_or(false)) return PairKit::thisComputerTitle() + (account ? separator + *account : "");

    std::string subtitle = account ? *account + separator : "";
    const std::string host = entry.ssh && !entry.ssh->empty() ? entry.ssh->back() : std::string("?");
    // TRANSLATORS: in a server's subtitle: {host} is the ssh host the computer signs in through.
    subtitle += i18n("via {host}", {{"host", host}});
    if (entry.sudo.value_or(false)) subtitle += WindowWords::needsTerminalSudo();
    return subtitle;
}
