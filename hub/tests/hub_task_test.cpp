#include "hub/hub_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace orvane {
namespace {

using namespace std::chrono_literals;

// Waits (briefly) until the task has ended, without taking it.
template <class T>
bool ends(const HubTask<T>& task) {
    for (int i = 0; i < 500 && !isReady(task.future); ++i) std::this_thread::sleep_for(10ms);
    return isReady(task.future);
}

TEST(HubTasks, AValueIsTakenOnceAndOnlyForTheGenerationItWasStartedFor) {
    HubTasks tasks;
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();

    HubTask<int> task = tasks.start<int>([gate] {
        gate.wait();
        return 7;
    });
    EXPECT_TRUE(task.busy());
    EXPECT_TRUE(task.running());
    EXPECT_FALSE(tasks.take(task));  // never waits
    release.set_value();
    ASSERT_TRUE(ends(task));
    EXPECT_FALSE(task.running());
    EXPECT_EQ(tasks.take(task), 7);
    EXPECT_FALSE(task.busy());
    EXPECT_FALSE(tasks.take(task));

    // Signed out meanwhile: the value of the old session is dropped, and the task is spent.
    HubTask<int> old = tasks.start<int>([] { return 8; });
    tasks.nextGeneration();
    ASSERT_TRUE(ends(old));
    EXPECT_FALSE(tasks.take(old));
    EXPECT_FALSE(old.busy());
}

TEST(HubTasks, AnOlderGenerationsTaskIsSetAsideSoTheNextStartsAtOnce) {
    std::uint64_t generation = 1;
    HubTasks tasks(generation);
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();

    HubTask<int> task = tasks.start<int>([gate] {
        gate.wait();
        return 1;
    });
    EXPECT_FALSE(tasks.idle(task));  // the current session's request still runs
    ++generation;                   // the owner's counter moves on
    EXPECT_EQ(tasks.generation(), 2u);
    EXPECT_TRUE(tasks.idle(task));
    EXPECT_EQ(tasks.setAside(), 1u);
    task = tasks.start<int>([] { return 2; });
    EXPECT_EQ(task.generation, 2u);
    ASSERT_TRUE(ends(task));
    EXPECT_EQ(tasks.take(task), 2);

    tasks.sweep();
    EXPECT_EQ(tasks.setAside(), 1u);  // still running: kept
    release.set_value();
    for (int i = 0; i < 500 && tasks.setAside() != 0; ++i) {
        std::this_thread::sleep_for(10ms);
        tasks.sweep();
    }
    EXPECT_EQ(tasks.setAside(), 0u);

    // A plain future is set aside the same way; an empty one is nothing to keep.
    std::future<int> plain = runInBackground([] { return 3; });
    tasks.retire(plain);
    std::future<int> none;
    tasks.retire(none);
    EXPECT_FALSE(plain.valid());
    EXPECT_LE(tasks.setAside(), 1u);
}

}  // namespace
}  // namespace orvane
