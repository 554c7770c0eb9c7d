#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// Rows top first, modules left first; true is dark. Always square.
using QrMatrix = std::vector<std::vector<bool>>;

// 8-bit grayscale, one channel, rows top first.
struct GrayImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A QR symbol of the UTF-8 bytes at error correction level M (never raised); nothing when the text does
// not fit any symbol.
std::optional<QrMatrix> qrEncode(std::string_view text);

// Every QR code message an independent decoder finds in the image (its most thorough setting).
std::vector<std::string> qrDecode(const GrayImage& image);

} // namespace Platform
