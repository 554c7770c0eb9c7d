#pragma once

#include <stdexcept>
#include <string>

// The one user-facing error: a complete sentence in the user's language, shown unchanged.
class PairingError : public std::runtime_error {
public:
    explicit PairingError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
    friend bool operator==(const PairingError& a, const PairingError& b) { return a.message() == b.message(); }
};
