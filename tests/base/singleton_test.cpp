#include "base/singleton.h"

#include <gtest/gtest.h>

namespace {

struct Counted : gx::CZRBLSingleton<Counted> {
  static inline int constructed = 0, destroyed = 0;
  Counted() { ++constructed; }
  ~Counted() { ++destroyed; }
};

TEST(Singleton, CreatesOnceAndDestroysCleanly) {
  EXPECT_EQ(Counted::GetInstance(), nullptr);
  Counted::DestroyInstance();  // nothing to destroy
  EXPECT_EQ(Counted::destroyed, 0);
  Counted* a = Counted::CreateInstance(false);
  EXPECT_EQ(Counted::CreateInstance(true), a);
  EXPECT_EQ(Counted::constructed, 1);
  EXPECT_EQ(Counted::GetInstance(), a);
  Counted::DestroyInstance();
  EXPECT_EQ(Counted::destroyed, 1);
  EXPECT_EQ(Counted::GetInstance(), nullptr);
}

}  // namespace
