/*
 * Runs real threads to check how WorkerThreads starts, stops and cleans up its threads. Work
 * receives a stop_token and is expected to wait through sleep_for(), which a stop request cuts
 * short. The sleeps of 60 s against limits of 10 s tell an early wake from a full sleep without
 * depending on exact timing.
 */
#include "base/worker_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace orvan {
namespace {

using namespace std::chrono_literals;

TEST(WorkerThreads, StopAndJoinAsksEveryThreadToStopAndWaitsForIt) {
  // Atomic because three threads add to it, and declared before the workers so that it outlives
  // the threads that refer to it.
  std::atomic<int> stopped = 0;
  WorkerThreads workers;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(workers.start([&](std::stop_token stop) {
      // False means the sleep was cut short, so a thread is counted just when the stop request
      // woke it.
      if (!WorkerThreads::sleep_for(stop, 60s)) ++stopped;
    }));
  }
  const auto began = std::chrono::steady_clock::now();
  workers.stop_and_join();
  EXPECT_EQ(stopped, 3);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
  // Nothing starts after the stop: the work is dropped unrun.
  bool ran = false;
  EXPECT_FALSE(workers.start([&](std::stop_token) { ran = true; }));
  EXPECT_FALSE(ran);
  EXPECT_EQ(workers.size(), 0u);
}

TEST(WorkerThreads, EndedThreadsAreJoinedAtTheNextStartInsteadOfPilingUp) {
  WorkerThreads workers;
  for (int i = 0; i < 50; ++i) {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    ASSERT_TRUE(workers.start([&](std::stop_token) {
      std::lock_guard lock(mutex);
      done = true;
      // Notified with the lock still held: the waiting test cannot go on and destroy the condition
      // variable before this call returns.
      ended.notify_all();
    }));
    std::unique_lock lock(mutex);
    ASSERT_TRUE(ended.wait_for(lock, 10s, [&] { return done; }));
  }
  // Each start reaps those that had ended; the last one may still be on its way out.
  EXPECT_LE(workers.size(), 2u);
}

TEST(WorkerThreads, SleepForSaysWhetherItSleptToTheEnd) {
  std::stop_source source;
  EXPECT_TRUE(WorkerThreads::sleep_for(source.get_token(), 1ms));
  // The stop comes before the next sleep begins, so that sleep must notice an earlier request as
  // well as one that arrives midway.
  source.request_stop();
  const auto began = std::chrono::steady_clock::now();
  EXPECT_FALSE(WorkerThreads::sleep_for(source.get_token(), 60s));
  EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
}

}  // namespace
}  // namespace orvan
