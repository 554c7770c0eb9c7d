/*
 * Draws QR matrices into grey images, then checks what a decoder reads from them and which pixels
 * are white or dark. The first test takes text through qrModules, qrImage and qrDecode. The other
 * two hand qrImage an all-dark matrix, so size, margin and scale limits follow from arithmetic
 * alone.
 */
#include "platform/qr/VerifiedQr.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace Platform;

namespace {

bool whiteBorder(const GrayImage& image, int border)
{
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const bool inBorder = x < border || y < border || x >= image.width - border || y >= image.height - border;
            if (inBorder && image.at(x, y) != 255) return false;
        }
    return true;
}

} // namespace

TEST(VerifiedQr, LinkMatrixReadsBackThroughAnIndependentDecoder)
{
    const std::string texts[] = {
        "tarnwick://pair?v=3&k=m&h=10.0.0.2&p=50000&c=6T0RCRDjdv5Hpd9nyQko9d6i5AOOn_ioSGwqi1R4Wbo&n=Mac%20mini",
        "tarnwick://pair?v=3&k=m&h=10.0.0.2&p=1&c=6T0RCRDjdv5Hpd9nyQko9d6i5AOOn_ioSGwqi1R4Wbo&n=caf\u00E9 \U0001F600",
    };
    for (const auto& text : texts) {
        const auto modules = qrModules(text);
        ASSERT_TRUE(modules) << text;
        const auto image = qrImage(*modules, 3);
        ASSERT_TRUE(image);
        // Equality with a one-element list means exactly one symbol is found and its UTF-8 bytes
        // come back unchanged, accents and emoji included.
        EXPECT_EQ(Platform::qrDecode(*image), std::vector<std::string>{text});
    }
    // A QR code holds at most 2,953 bytes, so 3,000 give no matrix.
    EXPECT_FALSE(qrModules(std::string(3000, 'x')));
}

TEST(VerifiedQr, ImageHasAFourModuleWhiteMargin)
{
    const QrMatrix full(33, std::vector<bool>(33, true));
    const auto image = qrImage(full, 10);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 410);
    EXPECT_EQ(image->height, 410);
    EXPECT_TRUE(whiteBorder(*image, 40));
    EXPECT_EQ(image->at(40, 40), 0);
    // The last dark pixel: 40 of margin plus 33 modules of 10 pixels end at 370, exclusive.
    EXPECT_EQ(image->at(369, 369), 0);

    const auto small = qrImage(full, 1);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 41);
    EXPECT_TRUE(whiteBorder(*small, 4));
    EXPECT_EQ(small->at(4, 4), 0);
}

TEST(VerifiedQr, ScalesBeyondTheSizeLimitGiveNoImage)
{
    // 33 modules and the margin make 41 modules a side; 32,768 pixels allow 799 pixels per module.
    const QrMatrix full(33, std::vector<bool>(33, true));
    const struct {
        std::int64_t scale;
        std::optional<int> side;
    } cases[] = {
        {-1, std::nullopt},
        {0, std::nullopt},
        {1, 41},
        {10, 410},
        {799, 32759},
        {800, std::nullopt},
        // 41 times this wraps around 2^64 to 25: a multiplication checked afterwards drew far past the image.
        {449920587163647601, std::nullopt},
        {std::numeric_limits<std::int64_t>::max(), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto image = qrImage(full, c.scale);
        // Stops at a mismatch, so past the next line both optionals hold a value and *c.side may
        // be read.
        ASSERT_EQ(image.has_value(), c.side.has_value()) << c.scale;
        if (!image) continue;
        EXPECT_EQ(image->width, *c.side) << c.scale;
        EXPECT_EQ(image->height, *c.side) << c.scale;
        // One entry per pixel: the 799 case really allocates 32,759 squared, over a billion
        // entries.
        EXPECT_EQ(image->pixels.size(), static_cast<std::size_t>(*c.side) * static_cast<std::size_t>(*c.side));
        EXPECT_EQ(image->at(*c.side - 1, *c.side - 1), 255) << c.scale;
        // The first module starts after four margin modules, at pixel 3,196 for scale 799. Only
        // accepted scales get here, so the casts to int lose nothing.
        EXPECT_EQ(image->at(4 * static_cast<int>(c.scale), 4 * static_cast<int>(c.scale)), 0) << c.scale;
    }
}
