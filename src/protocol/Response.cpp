/*
 * Converts the answer to a pairing request to and from JSON, leaving each server entry to Server.
 * Decoding checks shape and types; the version and the servers' limits are left to the caller.
 */
#include "protocol/Response.hpp"

#include "protocol/RecordFields.hpp"

namespace Pairing {

nlohmann::json Response::toJSON() const
{
    nlohmann::json list = nlohmann::json::array();
    for (const auto& server : servers) list.push_back(server.toJSON());
    nlohmann::json object = {{"v", v}, {"servers", std::move(list)}};
    // The key is left out when there is no error; decoding reads an absent key and null alike.
    if (error) object["error"] = *error;
    return object;
}

std::optional<Response> Response::decode(std::string_view text)
{
    const auto object = RecordFields::object(text);
    if (!object) return std::nullopt;
    const auto v = RecordFields::integer(*object, "v");
    auto error = RecordFields::optionalString(*object, "error");
    const auto list = object->find("servers");
    if (!v || !error || list == object->end() || !list->is_array()) return std::nullopt;
    Response response({}, std::move(*error));
    response.v = *v;
    response.servers.reserve(list->size());
    for (const auto& entry : *list) {
        auto server = Server::fromJSON(entry);
        // One unreadable entry rejects the whole response, so a caller does not get a shortened
        // list.
        if (!server) return std::nullopt;
        response.servers.push_back(std::move(*server));
    }
    return response;
}

} // namespace Pairing
