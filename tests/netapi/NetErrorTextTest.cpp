#include "netapi/NetErrorText.h"

#include <gtest/gtest.h>

using kolmaro::NetErrorText;

TEST(NetErrorText, KnownCodesHaveThePlatformTextUnknownOnesNone) {
    EXPECT_EQ(NetErrorText(2220), "The group name could not be found.");
    EXPECT_EQ(NetErrorText(2221), "The user name could not be found.");
    EXPECT_EQ(NetErrorText(1376), "The specified local group does not exist.");
    EXPECT_EQ(NetErrorText(99999), "");
    EXPECT_EQ(NetErrorText(-1), "");
}
