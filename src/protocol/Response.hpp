#pragma once

#include "protocol/Constants.hpp"
#include "protocol/Server.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Pairing {

// The responder's answer, sealed under "res": the servers set up for the device, or why there are none.
struct Response {
    std::int64_t v = version;
    std::vector<Server> servers;
    std::optional<std::string> error = {};

    Response() = default;
    explicit Response(std::vector<Server> servers, std::optional<std::string> error = std::nullopt)
        : servers(std::move(servers)), error(std::move(error)) {}

    nlohmann::json toJSON() const;
    static std::optional<Response> decode(std::string_view text);

    friend bool operator==(const Response&, const Response&) = default;
};

} // namespace Pairing
