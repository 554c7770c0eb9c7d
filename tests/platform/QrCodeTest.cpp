#include "platform/QrCode.hpp"

#include <gtest/gtest.h>

using namespace Platform;

namespace {

// Four light modules of margin, `scale` pixels per module.
GrayImage render(const QrMatrix& modules, int scale)
{
    const int side = (static_cast<int>(modules.size()) + 8) * scale;
    GrayImage image{side, side, std::vector<std::uint8_t>(static_cast<std::size_t>(side) * side, 255)};
    for (std::size_t i = 0; i < modules.size(); ++i)
        for (std::size_t j = 0; j < modules.size(); ++j)
            if (modules[i][j])
                for (int y = 0; y < scale; ++y)
                    for (int x = 0; x < scale; ++x)
                        image.pixels[(static_cast<std::size_t>((i + 4) * scale + y)) * side + (j + 4) * scale + x] = 0;
    return image;
}

} // namespace

TEST(QrCode, EncodedTextReadsBackThroughAnIndependentDecoder)
{
    const std::string texts[] = {
        "tarnwick://pair?v=3&k=m&h=10.0.0.2&p=50000&c=6T0RCRDjdv5Hpd9nyQko9d6i5AOOn_ioSGwqi1R4Wbo&n=Mac",
        "n=caf\u00E9 \u65E5\u672C \U0001F600",
    };
    for (const auto& text : texts) {
        const auto modules = qrEncode(text);
        ASSERT_TRUE(modules) << text;
        EXPECT_EQ(modules->size(), modules->front().size());
        EXPECT_EQ(qrDecode(render(*modules, 8)), std::vector<std::string>{text});
    }
}

TEST(QrCode, TextTooLongForAnySymbolGivesNothing)
{
    EXPECT_TRUE(qrEncode(std::string(2331, 'x')));  // the largest byte payload at level M
    EXPECT_FALSE(qrEncode(std::string(2332, 'x')));
}

TEST(QrCode, DecoderFindsNothingInABlankImage)
{
    EXPECT_TRUE(qrDecode(GrayImage{64, 64, std::vector<std::uint8_t>(64 * 64, 255)}).empty());
}
