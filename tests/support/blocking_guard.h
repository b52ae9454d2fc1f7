// For tests of calls that must not wait on a special file: the call runs on
// a thread of its own, and when it has not finished after a generous while
// (a call blocked in opening a FIFO, not a slow one) the FIFOs are opened for
// writing and closed again, which releases a reader blocked on them, so that
// a regression fails the test instead of hanging it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace tesra::testing {

inline ::testing::AssertionResult FinishesWithoutBlocking(const std::function<void()>& work,
                                                          const std::vector<std::string>& fifos) {
  std::packaged_task<void()> task(work);
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  bool blocked = done.wait_for(std::chrono::seconds(30)) != std::future_status::ready;
  while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    for (const std::string& fifo : fifos) {
      int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0) close(writer);
    }
  }
  runner.join();
  if (blocked) return ::testing::AssertionFailure() << "the call blocked on a special file";
  return ::testing::AssertionSuccess();
}

}  // namespace tesra::testing
