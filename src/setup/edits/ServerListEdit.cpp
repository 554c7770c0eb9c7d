#include "setup/edits/ServerListEdit.hpp"

#include "platform/language/Language.hpp"
#include "setup/list/ConfigFile.hpp"

namespace PairKit {

ListEdit adding(NewServer server)
{
    return [server = std::move(server)](PairConfig& list) -> std::optional<std::string> {
        auto entry = entryToAdd(list, server);
        if (!entry) return entry.error();
        list.servers.push_back(std::move(*entry));
        return std::nullopt;
    };
}

ListEdit removing(std::string name)
{
    return [name = std::move(name)](PairConfig& list) -> std::optional<std::string> {
        if (std::erase_if(list.servers, [&](const PairEntry& entry) { return entry.name == name; }) == 0)
            return i18n("There's no server called {name}.", {{"name", name}});
        return std::nullopt;
    };
}

ListEditResult editServerList(const std::filesystem::path& file, const ListEdit& edit)
{
    using Outcome = ListEditResult::Outcome;
    try {
        const Platform::FileLock lock = lockServerList(file);
        PairConfig list;
        try {
            auto read = readConfig(file);
            list = read ? std::move(*read) : firstConfig();
        } catch (const std::exception& error) {
            return {.outcome = Outcome::unreadable, .message = unreadableConfig(file, error)};
        }
        if (auto refusal = edit(list)) return {.outcome = Outcome::refused, .list = std::move(list), .message = *refusal};
        saveConfig(list, file);
        return {.outcome = Outcome::saved, .list = std::move(list)};
    } catch (const std::exception& error) {
        return {.outcome = Outcome::unsaved, .message = notSaved(error)};
    }
}

} // namespace PairKit
