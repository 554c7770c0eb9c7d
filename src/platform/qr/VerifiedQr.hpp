#pragma once

#include "platform/qr/QrCode.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace PairKit {

// The QR module matrix of the text, kept only when an independent decoder reads the drawn matrix back
// as exactly the text; nothing otherwise (also when the text does not fit a symbol).
std::optional<Platform::QrMatrix> qrModules(std::string_view text);

// The matrix drawn in black on white with a 4-module light margin, `scale` pixels per module.
std::optional<Platform::GrayImage> qrImage(const Platform::QrMatrix& modules, std::int64_t scale);

} // namespace PairKit
