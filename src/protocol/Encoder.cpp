/*
 * Turns JSON values into text by handing them to Platform::jsonText.
 */
#include "protocol/Encoder.hpp"

#include "platform/text/Json.hpp"

namespace Pairing {

std::string encoder(const nlohmann::json& value) { return Platform::jsonText(value); }

} // namespace Pairing
