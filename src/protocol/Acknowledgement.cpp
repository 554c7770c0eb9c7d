/*
 * Writes the receipt as a JSON object with the single field "ok" and reads it back; a false value
 * decodes normally, while a missing one yields nothing.
 */
#include "protocol/Acknowledgement.hpp"

#include "protocol/RecordFields.hpp"

namespace Pairing {

nlohmann::json Acknowledgement::toJSON() const { return {{"ok", ok}}; }

std::optional<Acknowledgement> Acknowledgement::decode(std::string_view text)
{
    const auto object = RecordFields::object(text);
    if (!object) return std::nullopt;
    const auto ok = RecordFields::boolean(*object, "ok");
    if (!ok) return std::nullopt;
    return Acknowledgement{.ok = *ok};
}

} // namespace Pairing
