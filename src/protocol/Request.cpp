/*
 * Converts a pairing request to and from JSON, taking each field through the typed readers.
 */
#include "protocol/Request.hpp"

#include "protocol/RecordFields.hpp"

namespace Pairing {

nlohmann::json Request::toJSON() const
{
    return {{"v", v}, {"device", device}, {"publicKey", publicKey}};
}

std::optional<Request> Request::decode(std::string_view text)
{
    const auto object = RecordFields::object(text);
    if (!object) return std::nullopt;
    const auto v = RecordFields::integer(*object, "v");
    auto device = RecordFields::string(*object, "device");
    auto publicKey = RecordFields::string(*object, "publicKey");
    if (!v || !device || !publicKey) return std::nullopt;
    Request request(std::move(*device), std::move(*publicKey));
    // The constructor leaves v at this side's version, so the received number must replace it or a
    // mismatch would go unnoticed by the caller.
    request.v = *v;
    return request;
}

} // namespace Pairing
