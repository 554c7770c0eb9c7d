/*
 * Checks the pairing link from text to fields and back, then the small helpers for base64url,
 * random bytes and key tags. Parsing tests compare either the whole Link or the exact message
 * shown to the user, with errorOf turning both outcomes into a string. The shared 32-byte code
 * appears as text in the links and as bytes from codeBytes, so the two must stay in step.
 */
#include "protocol/PairingProtocol.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace Pairing;
using testing::HasSubstr;

namespace {

const std::string E1 =
    "That isn't a Tarnwick pairing code. Scan the code shown by Tarnwick Pair on your computer, or by Add Another "
    "Device on your iPhone or iPad.";
const std::string E2 = "This code is from a newer Tarnwick. Update Tarnwick on this device.";
const std::string E3 = "This code is from an older Tarnwick. Update Tarnwick on the other device, then show a new code.";
// Ends at the open bracket because the words inside it are not fixed here; the version test checks
// the start and the end of this message separately.
const std::string E4prefix = "This code is from an older Tarnwick Pair. Update Tarnwick Pair on the computer (";
// Four emoji held together by three zero-width joiners: seven code points and 25 UTF-8 bytes, but
// one grapheme cluster.
const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";

// 32 bytes 0x00..0x1F.
const std::string code = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8";
const std::string valid = "tarnwick://pair?v=3&k=m&h=10.0.0.2&p=50000&c=" + code + "&n=Mac%20mini";

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The marker "(parsed)" stands for success, so one table can hold both accepted and refused links.
std::string errorOf(const std::string& text)
{
    try {
        Link::parse(text);
    } catch (const PairingError& error) {
        return error.message();
    }
    return "(parsed)";
}

Platform::Bytes codeBytes()
{
    Platform::Bytes b;
    for (int i = 0; i < 32; ++i) b.push_back(static_cast<std::uint8_t>(i));
    return b;
}

} // namespace

TEST(Link, ParsesAValidLinkWithSurroundingWhitespace)
{
    const Link expected{"10.0.0.2", 50000, codeBytes(), "Mac mini", Kind::mac};
    // U+3000 is the ideographic space, so trimming has to cover Unicode whitespace and not just
    // ASCII.
    for (const std::string& text : {valid, "  " + valid + "\n", "\u3000\t" + valid + "\r\n"}) {
        EXPECT_EQ(Link::parse(text), expected) << text;
    }
    EXPECT_FALSE(expected.fromDevice());
}

TEST(Link, MessagesFollowTheVersionRulesInOrder)
{
    const std::string base = "tarnwick://pair?";
    const std::string rest = "&k=m&h=x&p=1&c=" + code;
    // The version is judged before missing or bad fields, so a bare v=4 still gets the
    // newer-version message. 99999999999 overflows 32 bits but counts as newer, while
    // 99999999999999999999 overflows 64 bits and is no version at all. A sign written as %2B and a
    // leading zero are both accepted.
    const std::pair<std::string, std::string> cases[] = {
        {base + "v=4", E2},
        {base + "v=99999999999&k=bad", E2},
        {base + "v=2&k=x", E3},
        {base + "v=1", E4prefix},
        {base + "k=m&h=x&p=1&c=" + code, E1},
        {base + "v=0" + rest, E1},
        {base + "v=-3" + rest, E1},
        {base + "v=3.0" + rest, E1},
        {base + "v=99999999999999999999" + rest, E1},
        {base + "v=4&v=3" + rest, E2},   // the first occurrence wins
        {base + "v=3&v=4" + rest, "(parsed)"},
        {base + "v=%2B3" + rest, "(parsed)"},
        {base + "v=03" + rest, "(parsed)"},
        {base + "v=3&k=M&h=x&p=1&c=" + code, E1},
        {"TARNWICK://pair?v=3" + rest, E1},
        {"tarnwick://PAIR?v=3" + rest, E1},
        {"tarnwick:pair?v=3" + rest, E1},
        {"other://pair?v=3" + rest, E1},
        {"tarnwick://pair", E1},
        {"", E1},
        {"tarnwick://pair?v=3" + rest + " x", E1}, // inner space: not a URI
    };
    for (const auto& [text, message] : cases) EXPECT_THAT(errorOf(text), testing::StartsWith(message)) << text;
    EXPECT_THAT(errorOf(base + "v=1"), testing::EndsWith("), then show a new code."));
}

TEST(Link, PortAndCodeAreChecked)
{
    const auto link = [](const std::string& p, const std::string& c) {
        return "tarnwick://pair?v=3&k=d&h=h&p=" + p + "&c=" + c;
    };
    // The valid range is 1 to 65535, in decimal digits with an optional plus sign.
    for (const char* port : {"0", "65536", "-1", "1a", "", " 1", "0x10"}) EXPECT_EQ(errorOf(link(port, code)), E1) << port;
    EXPECT_EQ(Link::parse(link("+65535", code)).port, 65535);
    EXPECT_EQ(Link::parse(link("00080", code)).port, 80);

    const std::string padded = code + "=";
    const std::string standard = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
    for (const std::string& c : {code, padded, standard}) EXPECT_EQ(Link::parse(link("1", c)).code, codeBytes()) << c;
    // Both are well-formed base64url, of 42 and 44 characters, so only the check for exactly 32
    // bytes can refuse them.
    const std::string with31 = base64URL(Platform::Bytes(31, 7)), with33 = base64URL(Platform::Bytes(33, 7));
    // The escapes become a space and a line feed inside the code, which must be refused, not
    // skipped.
    const std::string broken[] = {with31, with33, "AAECAwQFBgcICQoLDA0ODxAREh%20MUFRYXGBkaGxwdHh8",
                                  "AAECAwQFBgcICQoLDA0ODxAREh%0AMUFRYXGBkaGxwdHh8", code + "!"};
    for (const std::string& c : broken) EXPECT_EQ(errorOf(link("1", c)), E1) << c;
}

TEST(Link, NamesAndHostsCountGraphemeClusters)
{
    const auto parse = [](const std::string& query) { return Link::parse("tarnwick://pair?v=3&p=9&c=" + code + query); };
    // Without n the name comes from the kind. An n that is present but empty, with or without its
    // equals sign, stays empty.
    EXPECT_EQ(parse("&k=m&h=x").name, "Mac");
    EXPECT_EQ(parse("&k=d&h=x").name, "Device");
    EXPECT_EQ(parse("&k=d&h=x&n=").name, "");
    EXPECT_EQ(parse("&k=d&h=x&n").name, "");
    EXPECT_TRUE(parse("&k=d&h=x").fromDevice());

    // Names over 64 clusters are cut, not refused. The 64 that remain take 1,600 bytes, so a limit
    // in bytes or code points would give another result.
    Link link{"host", 1, codeBytes(), repeat(family, 70), Kind::device};
    EXPECT_EQ(Link::parse(link.text()).name, repeat(family, 64));
    link.name = repeat("n", 70);
    EXPECT_EQ(Link::parse(link.text()).name, repeat("n", 64));

    // 253 accented letters are 506 bytes, yet still within the limit. Unlike a name, a host that
    // is one character too long is refused.
    link.host = repeat("\u00E9", 253);
    EXPECT_EQ(Link::parse(link.text()).host, link.host);
    link.host += "a";
    EXPECT_EQ(errorOf(link.text()), E1);
    EXPECT_EQ(errorOf("tarnwick://pair?v=3&k=m&h=&p=1&c=" + code), E1);
}

TEST(Link, TextRoundTripsAwkwardValues)
{
    const std::string names[] = {
        "Tom & Jerry = friends + 1", "a=b&c=d", "100% sure?", "caf\u00E9 \u65E5\u672C", family + " and " + family,
        "slash/colon:at@#hash", "+plus+",
    };
    for (const auto& name : names) {
        // The percent sign in this host must itself be escaped, or parsing would take it for the
        // start of an escape.
        const Link link{"fe80::1%en0", 443, codeBytes(), name, Kind::mac};
        const std::string text = link.text();
        EXPECT_THAT(text, testing::StartsWith("tarnwick://pair?v=3&k=m&h="));
        EXPECT_EQ(Link::parse(text), link) << text;
    }
    const Link link{"10.0.0.2", 50000, codeBytes(), "A&B=C+D", Kind::device};
    // Ampersand and equals are escaped because they separate fields. A plus is written as it is,
    // since the parser reads it as a plus and not as a space.
    EXPECT_EQ(link.text(), "tarnwick://pair?v=3&k=d&h=10.0.0.2&p=50000&c=" + code + "&n=A%26B%3DC+D");
    EXPECT_EQ(Link::parse("tarnwick://pair?v=3&k=d&h=h&p=1&c=" + code + "&n=a+b").name, "a+b");
    EXPECT_EQ((Link{"h", 1, codeBytes(), "\xFF", Kind::mac}.text()), "");
}

TEST(Link, FromGivesNothingInsteadOfAnError)
{
    EXPECT_TRUE(Link::from(valid));
    EXPECT_FALSE(Link::from("tarnwick://pair?v=4"));
}

TEST(Codes, Base64URLIsUnpaddedAndDecodingIsStrict)
{
    // The bits 11111011 11111111 split into 62, 63 and 60 (the last group filled with zeros),
    // which are "-", "_" and "8".
    EXPECT_EQ(base64URL(Platform::Bytes{0xFB, 0xFF}), "-_8");
    EXPECT_EQ(fromBase64URL("-_8"), (Platform::Bytes{0xFB, 0xFF}));
    EXPECT_EQ(fromBase64URL("+/8="), (Platform::Bytes{0xFB, 0xFF}));
    EXPECT_EQ(base64URL(codeBytes()).size(), 43u);
    // Whitespace is not skipped, padding must have the right length, and a single character
    // carries only 6 bits, too few for a byte.
    for (const char* bad : {"-_8\n", " -_8", "-_ 8", "-_8==", "a", "-_8*"}) EXPECT_FALSE(fromBase64URL(bad)) << bad;
}

TEST(Codes, RandomAndTag)
{
    EXPECT_TRUE(random(0).empty());
    const auto a = random(32), b = random(32);
    EXPECT_EQ(a.size(), 32u);
    EXPECT_NE(a, b);

    EXPECT_EQ(tag("ecdsa-sha2-nistp256 AAAA tarnwick-abcd1234"), "tarnwick-abcd1234");
    // Runs of spaces count as one separator here, while validPublicKey refuses the same spacing.
    EXPECT_EQ(tag("ecdsa-sha2-nistp256  AAAA   tarnwick-abcd1234 "), "tarnwick-abcd1234");
    EXPECT_FALSE(tag("ecdsa-sha2-nistp256 AAAA"));
    EXPECT_FALSE(tag("ecdsa-sha2-nistp256 AAAA tarnwick-abcd1234 extra"));
    EXPECT_FALSE(tag(""));
}
