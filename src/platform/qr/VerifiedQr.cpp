/*
 * Encodes a text, draws the modules as an image and decodes that image again, releasing the matrix
 * only if the text comes back. The check uses the same qrImage that callers use.
 */
#include "platform/qr/VerifiedQr.hpp"

#include <algorithm>
#include <limits>

namespace Platform {
namespace {

constexpr int margin = 4;
constexpr int checkScale = 8;
// Limits an image to 32768 * 32768 pixels, one byte each (1 GiB), so the side also fits an int.
constexpr std::int64_t maxSide = 32768;

bool readsBack(const QrMatrix& modules, std::string_view text)
{
    const auto image = qrImage(modules, checkScale);
    if (!image) return false;
    const auto found = qrDecode(*image);
    // The image may yield several messages; one that equals the text byte for byte is enough.
    return std::find(found.begin(), found.end(), text) != found.end();
}

} // namespace

std::optional<QrMatrix> qrModules(std::string_view text)
{
    auto modules = qrEncode(text);
    if (!modules) return std::nullopt;
    if (readsBack(*modules, text)) return modules;
    // A renderer whose rows run bottom-up gives the mirror image.
    std::reverse(modules->begin(), modules->end());
    // The flip was made in place, so the caller receives the orientation that passed the check.
    if (readsBack(*modules, text)) return modules;
    return std::nullopt;
}

std::optional<GrayImage> qrImage(const QrMatrix& modules, std::int64_t scale)
{
    const auto n = static_cast<std::int64_t>(modules.size());
    // Checked by division: the product of a large scale would overflow before any comparison.
    if (scale < 1 || scale > maxSide / (n + 2 * margin)) return std::nullopt;
    const std::int64_t side = (n + 2 * margin) * scale;
    const int width = static_cast<int>(side);
    GrayImage image{width, width, std::vector<std::uint8_t>(static_cast<std::size_t>(side * side), 255)};
    for (std::int64_t i = 0; i < n; ++i) {
        for (std::int64_t j = 0; j < n; ++j) {
            if (!modules[i][j]) continue;
            for (std::int64_t y = 0; y < scale; ++y) {
                // First pixel of line y within module (i, j). With 21 modules at scale 8 the side
                // is (21 + 8) * 8 = 232, and module (0, 0) starts at 32 * 232 + 32 = 7456.
                auto* row = image.pixels.data() + ((i + margin) * scale + y) * side + (j + margin) * scale;
                std::fill(row, row + scale, 0);
            }
        }
    }
    return image;
}

} // namespace Platform
