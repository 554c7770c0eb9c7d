#include "cli/ServerListFile.hpp"

#include "cli/Commands.hpp"
#include "setup/ConfigFile.hpp"

namespace Cli {

std::optional<PairConfig> readServerList()
{
    try {
        return PairKit::loadConfig().config;
    } catch (const std::exception& error) {
        fail(PairKit::unreadableConfig(PairKit::configURL(), error));
        return std::nullopt;
    }
}

std::optional<PairConfig> readServerListToEdit()
{
    auto config = readServerList();
    if (!config) fail(PairKit::keptUnreadable(PairKit::configURL()));
    return config;
}

bool writeServerList(const PairConfig& config)
{
    try {
        PairKit::saveConfig(config);
        return true;
    } catch (const std::exception& error) {
        fail("Couldn't save the server list: " + std::string(error.what()));
        return false;
    }
}

} // namespace Cli
