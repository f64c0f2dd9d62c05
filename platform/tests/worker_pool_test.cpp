/*
 * These tests drive the pool through its futures and thread count, with the outcome fixed by gates
 * or by replacing the function that starts threads. They cover many jobs sharing few threads,
 * thread starts that fail, and shutting down with one job running and another queued.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/worker_pool.h"

namespace orvane::platform {
namespace {

// Takes the place of a thread start that fails, throwing the exception type that post catches.
std::thread refuse(std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

TEST(WorkerPool, ManyJobsRunOnAFewThreadsInOrder) {
    WorkerPool pool(2);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::vector<std::future<int>> results;
    for (int i = 0; i < 200; ++i) {
        results.push_back(pool.submit([&, i] {
            std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
            return i * i;
        }));
    }
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(results[i].valid());
        EXPECT_EQ(results[i].get(), i * i);
    }
    EXPECT_LE(threads.size(), 2u);
    EXPECT_LE(pool.threadCount(), 2u);
}

TEST(WorkerPool, ThreadStartsThatFail) {
    // No thread at all: the work is refused, nothing aborts, and the pool stays usable for asking.
    WorkerPool none(3, refuse);
    EXPECT_FALSE(none.post([] {}));
    EXPECT_FALSE(none.submit([] { return 1; }).valid());
    EXPECT_EQ(none.threadCount(), 0u);

    // The first start works, the others fail: everything runs on the one thread.
    int starts = 0;
    // The first call finds starts at 0 and makes a real thread; later ones throw.
    WorkerPool one(4, [&starts](std::function<void()> body) {
        if (starts++ > 0) refuse({});
        return std::thread(std::move(body));
    });
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    std::vector<std::future<int>> results;
    for (int i = 0; i < 10; ++i) {
        // The closed gate keeps the only worker busy, so the posts that follow find no idle thread
        // and try to start another, which the check on starts relies on.
        results.push_back(one.submit([open, i] {
            open.wait();
            return i;
        }));
        ASSERT_TRUE(results.back().valid());
    }
    gate.set_value();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(results[i].get(), i);
    EXPECT_EQ(one.threadCount(), 1u);
    EXPECT_GT(starts, 1);
}

TEST(WorkerPool, ShutdownDropsQueuedJobsAndWaitsForRunningOnes) {
    WorkerPool pool(1);
    std::promise<void> started, gate;
    std::atomic<bool> finished = false;
    std::future<void> running = pool.submit([&] {
        started.set_value();
        gate.get_future().wait();
        finished = true;
    });
    // Until the first job runs, shutdown could drop it from the queue instead of waiting for it.
    started.get_future().wait();
    std::future<int> queued = pool.submit([] { return 1; });
    // The gate has to open from another thread, because shutdown blocks this one until the running
    // job ends.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gate.set_value();
    });
    pool.shutdown();
    opener.join();
    EXPECT_TRUE(finished);
    EXPECT_THROW(queued.get(), std::future_error);
    EXPECT_FALSE(pool.post([] {}));
}

}  // namespace
}  // namespace orvane::platform
