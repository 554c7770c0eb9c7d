#pragma once

// Character classes of the protocol's text rules, independent of the process locale.
namespace Pairing::Ascii {

constexpr bool isLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
constexpr bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
constexpr bool isBase64(char c) { return isLetterOrDigit(c) || c == '+' || c == '/'; }

} // namespace Pairing::Ascii
