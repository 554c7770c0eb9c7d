/*
 * Converts between sealed texts and the box lines that carry them, and turns records into the text
 * to be sealed. Sending runs recordText, the cipher, then line; receiving starts with sealedText.
 */
#include "protocol/Box.hpp"

#include "protocol/Constants.hpp"
#include "protocol/Encoder.hpp"
#include "protocol/Line.hpp"
#include "protocol/PairingError.hpp"

namespace Pairing::Box {

std::string recordText(const nlohmann::json& record)
{
    try {
        return encoder(record);
    } catch (const nlohmann::json::exception&) {
        throw PairingError(i18n(Messages::malformed));
    }
}

std::string line(std::string sealed) { return Line{.t = std::string(LineType::box), .d = std::move(sealed)}.encode(); }

std::string sealedText(std::string_view bytes)
{
    Line decoded = Line::decode(bytes, LineType::box, boxLineLimit);
    // Line::decode accepts a line without "d", so its presence has to be checked before the
    // dereference below.
    if (!decoded.d) throw PairingError(i18n(Messages::malformed));
    return std::move(*decoded.d);
}

} // namespace Pairing::Box
