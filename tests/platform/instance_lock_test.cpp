#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/support/temp_dir.h"

namespace {

class InstanceLockTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("GX_LOCK_DIR", dir_.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("GX_LOCK_DIR"); }
  gxtest::TempDir dir_;
};

// Children race for the lock; exactly one may win while all are alive.
TEST_F(InstanceLockTest, ExactlyOneOfRacingProcessesWins) {
  constexpr int kRacers = 6;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  pid_t pids[kRacers];
  for (int i = 0; i < kRacers; ++i) {
    pids[i] = ::fork();
    if (pids[i] == 0) {
      char c;
      ::close(go[1]);
      if (::read(go[0], &c, 1) < 0) ::_exit(3);
      gxp::InstanceLock lock;
      auto r = lock.Acquire("VORANTE");
      ::usleep(300 * 1000);  // hold it while the others try
      ::_exit(r == gxp::InstanceLock::Result::kAcquired ? 0 : 1);
    }
  }
  ::close(go[0]);
  ::close(go[1]);  // releases all racers at once
  int winners = 0;
  for (pid_t pid : pids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 0) ++winners;
  }
  EXPECT_EQ(winners, 1);
}

TEST_F(InstanceLockTest, AKilledHolderNeverBlocksTheNextLauncher) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t holder = ::fork();
  if (holder == 0) {
    gxp::InstanceLock lock;
    if (lock.Acquire("VORANTE") != gxp::InstanceLock::Result::kAcquired) ::_exit(1);
    if (::write(ready[1], "x", 1) != 1) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  gxp::InstanceLock mine;
  EXPECT_EQ(mine.Acquire("VORANTE"), gxp::InstanceLock::Result::kHeldElsewhere);
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  EXPECT_EQ(mine.Acquire("VORANTE"), gxp::InstanceLock::Result::kAcquired);
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
