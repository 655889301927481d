// The borrow flag: shared holders are counted, an exclusive holder shuts everyone else out.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

#include "module/borrow.hh"

namespace quarmel::module {
namespace {

TEST(BorrowFlag, SharedHoldersAreCountedAndReleased) {
  BorrowFlag flag{0};
  {
    SharedBorrow a(flag);
    SharedBorrow b(flag);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(flag.load(), 2u);
    ExclusiveBorrow refused(flag);
    EXPECT_FALSE(refused);
    EXPECT_EQ(flag.load(), 2u);  // a refusal changes nothing
  }
  EXPECT_EQ(flag.load(), 0u);
}

TEST(BorrowFlag, ExclusiveHolderRefusesEveryoneElse) {
  BorrowFlag flag{0};
  {
    ExclusiveBorrow held(flag);
    ASSERT_TRUE(held);
    EXPECT_EQ(flag.load(), kExclusiveFlag);
    SharedBorrow shared(flag);
    EXPECT_FALSE(shared);
    ExclusiveBorrow second(flag);
    EXPECT_FALSE(second);
    EXPECT_EQ(flag.load(), kExclusiveFlag);
  }
  EXPECT_EQ(flag.load(), 0u);
  SharedBorrow after(flag);
  EXPECT_TRUE(after);
}

// Threads take both kinds of access on one flag at once; an exclusive holder must
// never see another holder, and the flag must end at zero.
TEST(BorrowFlag, ConcurrentHoldersNeverOverlapAnExclusiveOne) {
  BorrowFlag flag{0};
  std::atomic<int> inside{0};
  std::atomic<bool> overlap{false};
  std::atomic<long> exclusive_taken{0};
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  std::barrier start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 0; i < kRounds; ++i) {
        if ((i + t) % 4 == 0) {
          ExclusiveBorrow hold(flag);
          if (!hold) continue;
          ++exclusive_taken;
          if (inside.fetch_add(1) != 0) overlap = true;
          if (inside.fetch_sub(1) != 1) overlap = true;
        } else {
          SharedBorrow hold(flag);
          if (!hold) continue;
          inside.fetch_add(1);
          if (flag.load() == kExclusiveFlag) overlap = true;
          inside.fetch_sub(1);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_FALSE(overlap.load());
  EXPECT_GT(exclusive_taken.load(), 0);
  EXPECT_EQ(flag.load(), 0u);
}

}  // namespace
}  // namespace quarmel::module
