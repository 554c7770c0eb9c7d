#pragma once

// Small helpers shared by the protocol tests.
#include "protocol/PairingProtocol.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace ProtocolTest {

inline Platform::Bytes hex(std::string_view text)
{
    Platform::Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    return out;
}

inline std::string hexOf(Platform::ByteView bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The message of the PairingError that `operation` throws, or a note that it threw none.
template <typename Operation>
std::string errorOf(Operation&& operation)
{
    try {
        operation();
    } catch (const PairingError& error) {
        return error.message();
    }
    return "(no error)";
}

// Runs an operation on `role` that must fail with `message` and leave the whole value unchanged.
template <typename Role, typename Operation>
void expectRefusedUnchanged(Role& role, Operation&& operation, std::string_view message, std::string_view what)
{
    const Role before = role;
    EXPECT_EQ(errorOf([&] { operation(role); }), message) << what;
    EXPECT_TRUE(role == before) << what << ": the role changed";
}

// A line with one character of the given field's value replaced, so it no longer decodes to the same bytes.
inline std::string alteredField(const std::string& line, std::string_view field)
{
    const std::string key = "\"" + std::string(field) + "\":\"";
    std::string out = line;
    const auto at = out.find(key) + key.size() + 5;
    out[at] = out[at] == 'A' ? 'B' : 'A';
    return out;
}

} // namespace ProtocolTest
