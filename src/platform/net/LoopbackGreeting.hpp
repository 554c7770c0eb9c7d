#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

// Connects to `port` on this computer's loopback address (127.0.0.1, then ::1) and reads what the
// server says first, line by line, until a line starts with `prefix`: that line, without its line end.
// Nothing when no server answers so within `seconds` in all, or it closes first. Blocks the caller.
std::optional<std::string> loopbackGreeting(std::uint16_t port, std::string_view prefix, double seconds);

} // namespace Platform
