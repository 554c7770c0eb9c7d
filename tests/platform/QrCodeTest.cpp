/*
 * Checks both sides of the longest text a QR code can hold, and that an image without a symbol
 * decodes to nothing.
 */
#include "platform/qr/QrCode.hpp"

#include <gtest/gtest.h>

using namespace Platform;

TEST(QrCode, TextTooLongForAnySymbolGivesNothing)
{
    EXPECT_TRUE(qrEncode(std::string(2331, 'x'))); // the largest byte payload at level M
    EXPECT_FALSE(qrEncode(std::string(2332, 'x')));
}

TEST(QrCode, DecoderFindsNothingInABlankImage)
{
    EXPECT_TRUE(qrDecode(GrayImage{64, 64, std::vector<std::uint8_t>(64 * 64, 255)}).empty());
}
