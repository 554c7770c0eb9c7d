/*
 * Puts two separate libraries behind standard types: qrcodegen turns text into modules, and ZXing
 * reads messages out of pixels. ZX_USE_UTF8 has to be defined before the ZXing headers, since it
 * affects the string type they return.
 */
#include "platform/qr/QrCode.hpp"

#include <qrcodegen.hpp>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>
#include <ZXing/ZXVersion.h>

namespace Platform {
namespace {

// zxing-cpp 2.2 renamed DecodeHints to ReaderOptions and keeps the old name only as a deprecated alias.
#if ZXING_VERSION_MAJOR > 2 || (ZXING_VERSION_MAJOR == 2 && ZXING_VERSION_MINOR >= 2)
using ReaderOptions = ZXing::ReaderOptions;
#else
using ReaderOptions = ZXing::DecodeHints;
#endif

} // namespace

std::optional<QrMatrix> qrEncode(std::string_view text)
{
    using qrcodegen::QrCode;
    try {
        const std::vector<std::uint8_t> bytes(text.begin(), text.end());
        const auto segments = std::vector{qrcodegen::QrSegment::makeBytes(bytes)};
        // Takes the smallest version that fits; -1 leaves the choice of mask to the library.
        const QrCode code = QrCode::encodeSegments(segments, QrCode::Ecc::MEDIUM, QrCode::MIN_VERSION,
                                                   QrCode::MAX_VERSION, -1, /*boostEcl*/ false);
        QrMatrix matrix(static_cast<std::size_t>(code.getSize()), std::vector<bool>(static_cast<std::size_t>(code.getSize())));
        // getModule takes the column first, the matrix is indexed by row first; mixing them up
        // would transpose the symbol.
        for (int y = 0; y < code.getSize(); ++y)
            for (int x = 0; x < code.getSize(); ++x) matrix[y][x] = code.getModule(x, y);
        return matrix;
    } catch (const qrcodegen::data_too_long&) {
        return std::nullopt;
    }
}

std::vector<std::string> qrDecode(const GrayImage& image)
{
    ReaderOptions options;
    options.setFormats(ZXing::BarcodeFormat::QRCode);
    options.setTryHarder(true);
    // The view only borrows the pixels, so the image must stay alive while it is read and hold
    // width * height bytes.
    const ZXing::ImageView view(image.pixels.data(), image.width, image.height, ZXing::ImageFormat::Lum);
    std::vector<std::string> texts;
    for (const auto& result : ZXing::ReadBarcodes(view, options)) {
        if (result.isValid()) texts.push_back(result.text());
    }
    return texts;
}

} // namespace Platform
