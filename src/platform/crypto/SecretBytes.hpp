#pragma once

#include "platform/text/Bytes.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Platform {

// Key material: wiped when released or overwritten, compared in constant time. Its size never changes
// after construction, so no reallocation can leave an unwiped copy behind.
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t size) : bytes_(size) {}
    explicit SecretBytes(ByteView bytes) : bytes_(bytes.begin(), bytes.end()) {}
    SecretBytes(const SecretBytes& other) = default;
    SecretBytes(SecretBytes&& other) noexcept = default;
    SecretBytes& operator=(const SecretBytes& other);
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    ~SecretBytes();

    ByteView view() const { return bytes_; }
    std::uint8_t* data() { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }

    friend bool operator==(const SecretBytes& a, const SecretBytes& b);

private:
    void wipe() noexcept;

    std::vector<std::uint8_t> bytes_;
};

} // namespace Platform
