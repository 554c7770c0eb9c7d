/*
 * Checks how one handshake line is turned into JSON and read back. Encoding is compared with exact
 * text, while decoding is given raw bytes, the expected type and a byte limit. Refusals go through
 * one helper that also pins the error message, so a test fails if decoding throws a PairingError
 * with other words.
 */
#include "protocol/PairingProtocol.hpp"

#include <gtest/gtest.h>

using namespace Pairing;

namespace {

const std::string malformed = "The pairing handshake was malformed.";

// False means the bytes decoded. An exception of another type is not caught here and fails the
// test.
bool refused(const std::string& bytes, std::string_view type, std::int64_t limit)
{
    try {
        Line::decode(bytes, type, limit);
    } catch (const PairingError& error) {
        EXPECT_EQ(error.message(), malformed);
        return true;
    }
    return false;
}

// A hello line padded (inside an ignored key) to exactly `size` bytes.
std::string helloOfSize(std::size_t size)
{
    // The head is 24 bytes and the tail 2, so 512 leaves 486 letters of padding. A size below 26
    // would wrap the unsigned subtraction.
    const std::string head = R"({"t":"hello","v":3,"x":")", tail = R"("})";
    return head + std::string(size - head.size() - tail.size(), 'a') + tail;
}

} // namespace

TEST(Line, EncodesCompactSortedWithoutAbsentFields)
{
    EXPECT_EQ((Line{.t = "key", .e = "abc-_"}.encode()), R"({"e":"abc-_","t":"key"})");
    EXPECT_EQ((Line{.t = "hello", .v = 3, .commit = "C", .m = "M"}.encode()), R"({"commit":"C","m":"M","t":"hello","v":3})");
    EXPECT_EQ((Line{.t = "box", .d = "a/b"}.encode()), R"({"d":"a\/b","t":"box"})");
    // A lone 0xFF is not valid UTF-8, and encode reports that with an empty string, not an
    // exception.
    EXPECT_EQ((Line{.t = "box", .d = "\xFF"}.encode()), "");
}

TEST(Line, SizeLimitIsCheckedOnBytesBeforeParsing)
{
    EXPECT_EQ(helloOfSize(512).size(), 512u);
    EXPECT_EQ(Line::decode(helloOfSize(512), LineType::hello, handshakeLineLimit).v, 3);
    EXPECT_TRUE(refused(helloOfSize(513), LineType::hello, handshakeLineLimit));
    // Not JSON at all, but over the limit: refused by size, never reaching the parser.
    EXPECT_TRUE(refused(std::string(boxLineLimit + 1, '{'), LineType::box, boxLineLimit));
}

TEST(Line, DecodesFieldsAndIgnoresUnknownKeys)
{
    const Line key = Line::decode(R"({"e":"E","t":"key","v":3,"zzz":[1,2]})", LineType::key, 512);
    EXPECT_EQ(key, (Line{.t = "key", .v = 3, .e = "E"}));
    // An explicit null reads the same as a missing key.
    const Line box = Line::decode(R"({"t":"box","d":null,"v":null})", LineType::box, 512);
    EXPECT_FALSE(box.d);
    EXPECT_FALSE(box.v);
    EXPECT_EQ(Line::decode(R"( { "t" : "box", "d" : "a\/b" } )", LineType::box, 512).d, "a/b");
}

TEST(Line, RefusesWrongShapes)
{
    // Types match by exact case, and 3.0 is refused although it equals 3. The number
    // 9223372036854775808 is one more than a signed 64-bit integer holds. The last line is well
    // formed but has a type other than the one asked for.
    const std::pair<std::string, std::string> cases[] = {
        {"", "key"},
        {"[]", "key"},
        {R"(["t","key"])", "key"},
        {R"("key")", "key"},
        {"null", "key"},
        {R"({"t":"Key","e":"E"})", "key"},
        {R"({"t":"KEY"})", "key"},
        {R"({"e":"E"})", "key"},
        {R"({"t":null})", "key"},
        {R"({"t":3})", "key"},
        {R"({"t":"key","e":5})", "key"},
        {R"({"t":"key","e":["E"]})", "key"},
        {R"({"t":"hello","v":3.0})", "hello"},
        {R"({"t":"hello","v":"3"})", "hello"},
        {R"({"t":"hello","v":9223372036854775808})", "hello"},
        {R"({"t":"hello","commit":true})", "hello"},
        {R"({"t":"key"} x)", "key"},
        {R"({"t":"key")", "key"},
        {"{\"t\":\"key\",\"e\":\"\xFF\"}", "key"},
        {R"({"t":"reveal"})", "key"},
    };
    for (const auto& [bytes, type] : cases) EXPECT_TRUE(refused(bytes, type, 512)) << bytes;
}
