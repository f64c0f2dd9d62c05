#pragma once
// A small fixed set of worker threads that run queued jobs in the order they were posted. Threads
// start as work arrives, up to the set's size, so a pool that is never used holds none. A thread
// that cannot be started is not fatal: the jobs go to the threads that did start, and when none
// runs at all the job is refused and the caller reports a failed load.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace orvane::platform {

class WorkerPool {
public:
    // Starts one thread running the given body; throws std::system_error when it cannot.
    using StartThread = std::function<std::thread(std::function<void()>)>;

    // threads is at least 1; an empty start uses std::thread.
    explicit WorkerPool(std::size_t threads, StartThread start = {});
    // Drops the jobs that have not started (their futures report a broken promise) and waits for
    // the running ones.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues the job; false when no worker runs and none could be started (the job is dropped).
    bool post(std::function<void()> job);

    // Queues the call and gives its future; an invalid future when post refused it.
    template <class F>
    std::future<std::invoke_result_t<F>> submit(F&& function) {
        using Result = std::invoke_result_t<F>;
        auto task = std::make_shared<std::packaged_task<Result()>>(std::forward<F>(function));
        std::future<Result> future = task->get_future();
        if (!post([task] { (*task)(); })) return {};
        return future;
    }

    // What shutting down does, early: drops the queued jobs and waits for the running ones. Later
    // posts are refused.
    void shutdown();

    // The number of threads running.
    std::size_t threadCount() const;

private:
    void work();

    const std::size_t limit_;
    StartThread start_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace orvane::platform
