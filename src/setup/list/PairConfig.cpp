#include "setup/list/PairConfig.hpp"

#include "platform/language/Language.hpp"
#include "platform/text/Json.hpp"
#include "platform/text/Unicode.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace PairKit {

bool hasServerNamed(const PairConfig& config, std::string_view name)
{
    return std::ranges::any_of(config.servers, [&](const PairEntry& entry) { return entry.name == name; });
}

std::vector<std::string> splitAddresses(std::string_view typed)
{
    std::vector<std::string> pieces;
    std::string piece;
    for (const char c : typed) {
        if (c == ',' || c == ' ') {
            if (!piece.empty()) pieces.push_back(std::exchange(piece, {}));
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

namespace {

using nlohmann::json;

// The offending value as the file has it, shortened when long.
std::string shown(const json& value)
{
    std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
    constexpr std::size_t limit = 40;
    if (text.size() > limit) text = text.substr(0, limit) + "…";
    return text;
}

// Reads one entry, naming it in every complaint.
class EntryReader {
public:
    EntryReader(const json& object, std::size_t index) : object_(object), index_(index) {}

    PairEntry read()
    {
        const std::string index = std::to_string(index_);
        // TRANSLATORS: {index} counts the list's entries from 1; {value} is the offending JSON value.
        if (!object_.is_object())
            fail(i18n("Server {index} must be an object, not {value}.", {{"index", index}, {"value", shown(object_)}}));
        const auto name = object_.find("name");
        if (name == object_.end()) fail(i18n("Server {index} has no \"name\".", {{"index", index}}));
        if (!name->is_string())
            fail(i18n("\"name\" of server {index} must be a string, not {value}.",
                      {{"index", index}, {"value", shown(*name)}}));
        PairEntry entry{name->get<std::string>()};
        server_ = shown(*name);
        entry.local = boolean("local");
        entry.ssh = strings("ssh");
        entry.sudo = boolean("sudo");
        entry.user = string("user");
        entry.hosts = strings("hosts");
        entry.port = integer("port");
        return entry;
    }

private:
    [[noreturn]] static void fail(const std::string& message) { throw ConfigError(message); }

    const json* field(std::string_view key) const
    {
        const auto found = object_.find(key);
        return found == object_.end() ? nullptr : &*found;
    }
    // One complaint for each type a field can have, translated where it is raised.
    enum class Expected { boolean, string, integer, strings };
    static constexpr const char* wrongTypeWords[] = {
        // TRANSLATORS: {key} is a JSON key of the entry, {server} the entry's name as JSON, {value} the offending value.
        i18n_noop("\"{key}\" of the server {server} must be true or false, not {value}."),
        i18n_noop("\"{key}\" of the server {server} must be a string, not {value}."),
        i18n_noop("\"{key}\" of the server {server} must be an integer, not {value}."),
        i18n_noop("\"{key}\" of the server {server} must be a list of strings, not {value}."),
    };
    [[noreturn]] void wrongType(std::string_view key, Expected expected, const json& value) const
    {
        fail(i18n(wrongTypeWords[static_cast<std::size_t>(expected)],
                  {{"key", key}, {"server", server_}, {"value", shown(value)}}));
    }

    std::optional<bool> boolean(std::string_view key) const
    {
        const json* value = field(key);
        if (!value) return std::nullopt;
        if (!value->is_boolean()) wrongType(key, Expected::boolean, *value);
        return value->get<bool>();
    }
    std::optional<std::string> string(std::string_view key) const
    {
        const json* value = field(key);
        if (!value) return std::nullopt;
        if (!value->is_string()) wrongType(key, Expected::string, *value);
        return value->get<std::string>();
    }
    std::optional<std::int64_t> integer(std::string_view key) const
    {
        const json* value = field(key);
        if (!value) return std::nullopt;
        const auto number = Platform::jsonInteger(*value);
        if (!number) wrongType(key, Expected::integer, *value);
        return number;
    }
    std::optional<std::vector<std::string>> strings(std::string_view key) const
    {
        const json* value = field(key);
        if (!value) return std::nullopt;
        if (!value->is_array()) wrongType(key, Expected::strings, *value);
        std::vector<std::string> items;
        for (const json& item : *value) {
            if (!item.is_string()) wrongType(key, Expected::strings, *value);
            items.push_back(item.get<std::string>());
        }
        return items;
    }

    const json& object_;
    std::size_t index_;
    std::string server_; // its name as the file has it
};

json entryJson(const PairEntry& entry)
{
    json object = json::object();
    object["name"] = entry.name;
    if (entry.local) object["local"] = *entry.local;
    if (entry.ssh) object["ssh"] = *entry.ssh;
    if (entry.sudo) object["sudo"] = *entry.sudo;
    if (entry.user) object["user"] = *entry.user;
    if (entry.hosts) object["hosts"] = *entry.hosts;
    if (entry.port) object["port"] = *entry.port;
    return object;
}

// nlohmann's message without its "[json.exception.parse_error.101] " prefix.
std::string parseProblem(const json::exception& error)
{
    const std::string_view message = error.what();
    const std::size_t end = message.find("] ");
    // The message may quote bytes of the file, which need not be UTF-8.
    return Platform::repairUTF8(end == std::string_view::npos ? message : message.substr(end + 2));
}

} // namespace

std::string encodeConfig(const PairConfig& config)
{
    json servers = json::array();
    for (const PairEntry& entry : config.servers) servers.push_back(entryJson(entry));
    try {
        return Platform::jsonText(json{{"servers", servers}}, 2) + "\n";
    } catch (const json::exception& error) {
        // TRANSLATORS: {problem} is the JSON library's own message, in English.
        throw ConfigError(i18n("The server list can't be written as JSON: {problem}.", {{"problem", parseProblem(error)}}));
    }
}

PairConfig decodeConfig(std::string_view text)
{
    json root;
    try {
        root = json::parse(text);
    } catch (const json::exception& error) { // parse_error, and out_of_range for a number too large for a double
        // TRANSLATORS: {problem} is the JSON library's own message, in English.
        throw ConfigError(i18n("The file isn't valid JSON ({problem}).", {{"problem", parseProblem(error)}}));
    }
    // TRANSLATORS: {value} is the offending JSON value.
    if (!root.is_object()) throw ConfigError(i18n("The file must hold a JSON object, not {value}.", {{"value", shown(root)}}));
    const auto servers = root.find("servers");
    if (servers == root.end()) throw ConfigError(i18n("The file has no \"servers\" list."));
    if (!servers->is_array())
        throw ConfigError(i18n("\"servers\" must be a list, not {value}.", {{"value", shown(*servers)}}));

    PairConfig config;
    for (std::size_t i = 0; i < servers->size(); ++i) config.servers.push_back(EntryReader((*servers)[i], i + 1).read());
    return config;
}

} // namespace PairKit
