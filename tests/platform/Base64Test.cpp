/*
 * Checks Base64 in both directions against known pairs, then that the decoder refuses whatever the
 * encoder would not write.
 */
#include "platform/text/Base64.hpp"

#include <gtest/gtest.h>

using namespace Platform;

TEST(Base64, EncodesRfc4648Vectors)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(base64Encode(bytesOf(plain)), encoded);
        EXPECT_EQ(base64Decode(encoded), bytesOf(plain)) << encoded;
    }
    // Covers each byte value once; 256 leaves a remainder of 1 when divided by 3, so the round
    // trip also ends in padding.
    const Bytes all = [] { Bytes b; for (int i = 0; i < 256; ++i) b.push_back(static_cast<std::uint8_t>(i)); return b; }();
    EXPECT_EQ(base64Decode(base64Encode(all)), all);
}

TEST(Base64, DecodingIsStrict)
{
    for (const char* bad : {"Zm9v\n", " Zm9v", "Zm 9v", "Zm9", "Zm9vY", "Zg=", "Z===", "=Zm9", "Zg==Zg==", "Zm=v",
                            "Zm9-", "Zm9_", "Zm9v\r\n"}) {
        EXPECT_FALSE(base64Decode(bad)) << bad;
    }
}
