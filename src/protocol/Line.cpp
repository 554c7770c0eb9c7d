/*
 * Writes and reads the handshake's JSON lines. Encoding leaves out unset fields; decoding checks
 * size, syntax and field types, and reports each failure as the same malformed error. Which
 * optional fields a line needs is left to the caller.
 */
#include "protocol/Line.hpp"

#include "platform/text/Json.hpp"
#include "protocol/Constants.hpp"
#include "protocol/Encoder.hpp"
#include "protocol/PairingError.hpp"

namespace Pairing {
namespace {

using nlohmann::json;

[[noreturn]] void malformed() { throw PairingError(i18n(Messages::malformed)); }

std::optional<std::string> optionalString(const json& object, const char* key)
{
    const auto it = object.find(key);
    // Null counts as absent, so a key line with "e": null decodes here and is then refused by
    // receiveKey.
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) malformed();
    return it->get<std::string>();
}

} // namespace

std::string Line::encode() const
{
    json object = json::object();
    object["t"] = t;
    if (v) object["v"] = *v;
    if (commit) object["commit"] = *commit;
    if (m) object["m"] = *m;
    if (e) object["e"] = *e;
    if (d) object["d"] = *d;
    try {
        return encoder(object);
    } catch (const json::exception&) {
        // Text that is not valid UTF-8 gives an empty line instead of an exception.
        return "";
    }
}

Line Line::decode(std::string_view bytes, std::string_view expectedType, std::int64_t limit)
{
    // Measured before parsing, so an oversized line costs no parsing work.
    if (static_cast<std::int64_t>(bytes.size()) > limit) malformed();
    // With exceptions off, bad syntax gives a discarded value, which the is_object test then
    // rejects.
    const json object = json::parse(bytes, nullptr, false);
    if (!object.is_object()) malformed();

    Line line;
    const auto t = object.find("t");
    if (t == object.end() || !t->is_string()) malformed();
    line.t = t->get<std::string>();
    if (const auto v = object.find("v"); v != object.end() && !v->is_null()) {
        line.v = Platform::jsonInteger(*v);
        if (!line.v) malformed();
    }
    line.commit = optionalString(object, "commit");
    line.m = optionalString(object, "m");
    line.e = optionalString(object, "e");
    line.d = optionalString(object, "d");
    if (line.t != expectedType) malformed();
    return line;
}

} // namespace Pairing
