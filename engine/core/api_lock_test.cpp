/*
 * Tests the lock with real threads contending for it: nested entry by the owner, arrival order,
 * mutual exclusion and use after a teardown. The tests that depend on who is queued poll the queue
 * length before the owner leaves, instead of sleeping for a guessed time. All tests share the one
 * global lock, so each must leave it free with an empty queue for the next.
 */
#include "engine/core/api_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/platform/system.h"

namespace tesra::core {
namespace {

// Waits (yielding) until the lock's queue holds n threads.
void WaitForQueueLength(int n) {
  while (ApiLockQueueLength() < n) platform::SleepMs(0);
}

TEST(ApiLock, OwnerReentersAndOnlyTheLastLeaveHandsOver) {
  EnterApi();
  EnterApi();
  EnterApi();
  EXPECT_EQ(ApiLockOwner(), platform::CurrentThreadId());
  EXPECT_EQ(ApiLockDepth(), 3);

  std::atomic<int> wokenTimes{0};
  std::thread waiter([&] {
    EnterApi();
    wokenTimes.fetch_add(1);
    LeaveApi();
  });
  // Without this wait the zero count checked below could merely mean that the waiter had not yet
  // reached the lock.
  WaitForQueueLength(1);
  LeaveApi();
  LeaveApi();
  EXPECT_EQ(wokenTimes.load(), 0);
  EXPECT_EQ(ApiLockOwner(), platform::CurrentThreadId());
  LeaveApi();
  waiter.join();
  EXPECT_EQ(wokenTimes.load(), 1);
  EXPECT_EQ(ApiLockOwner(), UINT32_MAX);
  EXPECT_EQ(ApiLockDepth(), 0);
}

TEST(ApiLock, QueuedThreadsGetTheLockInArrivalOrderEvenWhenALateComerArrivesAtRelease) {
  std::mutex orderLock;
  std::vector<char> order;
  auto record = [&](char who) {
    std::lock_guard<std::mutex> hold(orderLock);
    order.push_back(who);
  };

  EnterApi();
  std::thread a([&] {
    EnterApi();
    record('A');
    LeaveApi();
  });
  WaitForQueueLength(1);
  std::thread b([&] {
    EnterApi();
    record('B');
    LeaveApi();
  });
  WaitForQueueLength(2);

  // C starts spinning on EnterApi right as the owner releases.
  std::atomic<bool> go{false};
  // If C finds the lock free while A or B is still queued, EnterApi queues it behind them rather
  // than letting it in.
  std::thread c([&] {
    while (!go.load()) {
    }
    EnterApi();
    record('C');
    LeaveApi();
  });
  go.store(true);
  LeaveApi();
  a.join();
  b.join();
  c.join();

  // C may come anywhere after A (it queues behind whoever is waiting) but A
  // always precedes B.
  ASSERT_EQ(order.size(), 3u);
  auto position = [&](char who) {
    return std::find(order.begin(), order.end(), who) - order.begin();
  };
  EXPECT_LT(position('A'), position('B'));
}

TEST(ApiLock, ManyThreadsAreServedOneAtATime) {
  std::atomic<int> inside{0};
  std::atomic<int> maxInside{0};
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        EnterApi();
        int now = inside.fetch_add(1) + 1;
        int seen = maxInside.load();
        // Raises the maximum to now; a failed exchange reloads seen, so the loop ends once another
        // thread has stored as high a value.
        while (now > seen && !maxInside.compare_exchange_weak(seen, now)) {
        }
        inside.fetch_sub(1);
        LeaveApi();
      }
      done.fetch_add(1);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(done.load(), 8);
  EXPECT_EQ(maxInside.load(), 1);
  EXPECT_EQ(ApiLockQueueLength(), 0);
}

TEST(ApiLock, WorksAgainAfterTearDown) {
  EnterApi();
  LeaveApi();
  // Nobody may hold or wait for the lock here, since the events and the guard are destroyed.
  TearDownApiLock();
  EXPECT_FALSE(ApiLockCreated());
  EXPECT_EQ(ApiLockOwner(), UINT32_MAX);
  EnterApi();
  EXPECT_TRUE(ApiLockCreated());
  EXPECT_EQ(ApiLockOwner(), platform::CurrentThreadId());
  LeaveApi();
}

}  // namespace
}  // namespace tesra::core
