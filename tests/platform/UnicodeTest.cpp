/*
 * Checks text handling that must respect whole characters: counting and cutting by grapheme
 * cluster, trimming Unicode white space, and replacing invalid UTF-8.
 */
#include "platform/text/Unicode.hpp"

#include <gtest/gtest.h>

using namespace Platform;

namespace {
// Man, woman, girl, boy joined by zero-width joiners: one user-perceived character of 25 bytes.
const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}
} // namespace

TEST(Unicode, CountsGraphemeClusters)
{
    // Regional indicators pair up into flags, so four of them count as 2. "Zoë " has 4 clusters
    // and the family adds one, giving 5.
    const std::pair<std::string, std::size_t> cases[] = {
        {"", 0}, {"abc", 3}, {family, 1}, {"e\u0301", 1}, {"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", 2},
        {"\r\n", 1}, {"Zo\u00EB " + family, 5},
    };
    for (const auto& [text, count] : cases) EXPECT_EQ(graphemeCount(text), count) << text;
}

TEST(Unicode, PrefixNeverCutsACluster)
{
    const std::string seventy = repeat(family, 70);
    // The limit counts clusters, not bytes: 64 families of 25 bytes keep 1600 of the 1750 bytes.
    const std::string cut = graphemePrefix(seventy, 64);
    EXPECT_EQ(cut, repeat(family, 64));
    EXPECT_EQ(graphemePrefix("ab", 5), "ab");
    EXPECT_EQ(graphemePrefix("e\u0301x", 1), "e\u0301");
}

TEST(Unicode, TrimsUnicodeWhitespaceAndLineBreaks)
{
    EXPECT_EQ(trimWhitespace(" \t\r\n\u00A0\u2028\u3000\u0085a b\u2003\n"), "a b");
    EXPECT_EQ(trimWhitespace("\u200Bx"), "\u200Bx"); // zero-width space is not white space
    EXPECT_EQ(trimWhitespace("  "), "");
}

TEST(Unicode, ValidatesAndRepairsUTF8)
{
    EXPECT_TRUE(isValidUTF8("plain \u00E9 " + family));
    // Each maximal invalid piece becomes one U+FFFD. F4 90 would lie beyond U+10FFFF, so F4 stands
    // alone and the three bytes after it are replaced one by one.
    const std::pair<std::string, std::string> cases[] = {
        {"\xFF\x41", "\uFFFD" "A"},
        {"\xC0\xAF", "\uFFFD\uFFFD"},           // overlong
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"}, // surrogate
        {"\xE2\x82", "\uFFFD"},                 // truncated: one maximal subpart
        {"a\xF4\x90\x80\x80", "a\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& [bad, repaired] : cases) {
        EXPECT_FALSE(isValidUTF8(bad));
        EXPECT_EQ(repairUTF8(bad), repaired);
    }
}
