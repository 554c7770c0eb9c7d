#include "platform/user/UserInfo.hpp"

#include <gtest/gtest.h>

// The texts speak of this computer, as Linux users call it.
TEST(PlatformWordsTest, LinuxSpeaksOfThisComputer)
{
    EXPECT_EQ(Platform::computerNameFallback(), "Computer");
}
