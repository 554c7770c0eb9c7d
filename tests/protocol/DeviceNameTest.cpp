#include "Support.hpp"

using namespace Pairing;

TEST(Cleaned, RemovesInvisiblesTrimsAndShortens)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", "Device"},
        {"   ", "Device"},
        {"\t\n\r\x01\x7F", "Device"},
        {"\u200B\u2028\u2029", "Device"},                              // format and separators only
        {"  Anna's iPhone\n", "Anna's iPhone"},
        {"\u00A0\u3000Anna\u2003", "Anna"},                              // space separators of every width
        {"Line\u2028break", "Linebreak"},
        {"A\u202Eevil", "Aevil"},                                        // bidirectional override
        {"\U0001F469\u200D\U0001F4BB", "\U0001F469\U0001F4BB"},          // the joiner is a format character
        {"ta\tb", "tab"},
        {"Caf\xC3", "Caf\uFFFD"},                                        // ill-formed bytes become U+FFFD
        {std::string(80, 'a'), std::string(64, 'a')},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(cleaned(name), expected) << name;

    // Sixty-five flags are 65 characters of two scalars each; the first 64 stay whole.
    std::string flags;
    for (int i = 0; i < 65; ++i) flags += "\U0001F1E9\U0001F1EA";
    EXPECT_EQ(cleaned(flags), flags.substr(0, 64 * 8));
}
