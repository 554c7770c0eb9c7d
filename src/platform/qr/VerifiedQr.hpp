#pragma once

#include "platform/qr/QrCode.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace Platform {

// The QR module matrix of the text, kept only when an independent decoder reads the drawn matrix back
// as exactly the text; nothing otherwise (also when the text does not fit a symbol).
std::optional<QrMatrix> qrModules(std::string_view text);

// The matrix drawn in black on white with a 4-module light margin, `scale` pixels per module.
std::optional<GrayImage> qrImage(const QrMatrix& modules, std::int64_t scale);

} // namespace Platform
