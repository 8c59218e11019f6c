#include "base/text.h"

#include <gtest/gtest.h>

TEST(Text, Utf16OrderPutsSupplementaryBelowPrivateUse) {
  // U+1F600 starts with a lead surrogate, below U+E000 in UTF-16 order,
  // although it is above it as a code point.
  EXPECT_LT(gx::CompareUtf16("\xF0\x9F\x98\x80", "\xEE\x80\x80"), 0);
  EXPECT_LT(gx::CompareUtf16("A", "B"), 0);
  EXPECT_LT(gx::CompareUtf16("A", "AB"), 0);
  EXPECT_EQ(gx::CompareUtf16("DAT", "DAT"), 0);
}
