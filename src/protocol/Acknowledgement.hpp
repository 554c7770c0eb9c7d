#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace Pairing {

// The initiator's receipt of the response, sealed under "ack"; it always sends ok = true.
struct Acknowledgement {
    bool ok = true;

    nlohmann::json toJSON() const;
    static std::optional<Acknowledgement> decode(std::string_view text);

    friend bool operator==(const Acknowledgement&, const Acknowledgement&) = default;
};

} // namespace Pairing
