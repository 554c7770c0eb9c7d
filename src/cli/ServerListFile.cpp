/*
 * Loads and edits the server list for the commands, turning each failure into messages on stderr
 * and an empty optional, so that a caller given nothing only has to return 1.
 */
#include "cli/ServerListFile.hpp"

#include "cli/Commands.hpp"
#include "setup/list/ConfigFile.hpp"

namespace Cli {

std::optional<PairConfig> readServerList()
{
    try {
        return PairKit::loadConfig().config;
    } catch (const std::exception& error) {
        // Called for its printing; the status it returns is dropped.
        fail(PairKit::unreadableConfig(PairKit::configURL(), error));
        return std::nullopt;
    }
}

std::optional<PairConfig> editServerList(const PairKit::ListEdit& edit)
{
    auto result = PairKit::editServerList(PairKit::configURL(), edit);
    if (result.outcome == PairKit::ListEditResult::Outcome::saved) return std::move(result.list);
    fail(result.message);
    if (result.outcome == PairKit::ListEditResult::Outcome::unreadable) fail(PairKit::keptUnreadable(PairKit::configURL()));
    return std::nullopt;
}

} // namespace Cli
