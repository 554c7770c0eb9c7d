/*
 * Checks how text is split into lines, and how a value is read from a file of KEY=value lines,
 * including the computer's pretty name.
 */
#include "platform/text/Text.hpp"
#include "platform/user/UserInfo.hpp"

#include <gtest/gtest.h>

using namespace Platform;

TEST(Text, SplitsAtEveryLineBreakDroppingEmptyLines)
{
    // Covers the line breaks of Unicode as well as those of ASCII. "\r\n" yields no empty line
    // between its two characters, since empty lines are dropped.
    const std::string text = "a\nb\r\nc\rd\ve\ff\u0085g\u2028h\u2029\r\n\n\ni\u00e9";
    const std::vector<std::string_view> expected = {"a", "b", "c", "d", "e", "f", "g", "h", "i\u00e9"};
    EXPECT_EQ(splitLines(text), expected);
    EXPECT_TRUE(splitLines("").empty());
    EXPECT_TRUE(splitLines("\r\n\r\n").empty());
    // U+2028's lead byte alone is no line break.
    EXPECT_EQ(splitLines("x\u20ACy"), (std::vector<std::string_view>{"x\u20ACy"}));
}

TEST(Text, EnvironmentFileValues)
{
    // The key has to match whole and start its line apart from white space, so PRETTY_HOSTNAMES
    // and the commented line give nothing.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"PRETTY_HOSTNAME=\"Ada's Laptop\"\n", "Ada's Laptop"},
        {"CHASSIS=laptop\nPRETTY_HOSTNAME='Work \"box\"'\n", "Work \"box\""},
        {"PRETTY_HOSTNAME=plain\\ name\n", "plain name"},
        {"PRETTY_HOSTNAME=\"say \\\"hi\\\"\"\n", "say \"hi\""},
        {"  PRETTY_HOSTNAME=spaced  \n", "spaced"},
        {"PRETTY_HOSTNAMES=other\n# PRETTY_HOSTNAME=comment\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(environmentFileValue(text, "PRETTY_HOSTNAME"), value) << text;
    EXPECT_EQ(prettyHostName("PRETTY_HOSTNAME=\n"), std::nullopt) << "an empty pretty name gives way to the host name";
}
