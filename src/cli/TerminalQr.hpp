#pragma once

#include "platform/qr/QrCode.hpp"

#include <string>

namespace Cli {

// The matrix as text, two module rows per line with Unicode half blocks and a quiet zone of four
// modules. With `colour`, light and dark are forced (white background, black foreground) so the code
// scans on any terminal theme; without it dark modules are drawn as blocks.
std::string terminalQr(const Platform::QrMatrix& modules, bool colour);

} // namespace Cli
