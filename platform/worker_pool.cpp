/*
 * Jobs pass from post through one queue to the threads looping in work, until shutdown takes both
 * the queue and the threads away. One mutex guards all of that state and is released while a job
 * runs, so jobs can overlap and can post more jobs.
 */
#include "platform/worker_pool.h"

#include <algorithm>
#include <system_error>

namespace orvane::platform {

WorkerPool::WorkerPool(std::size_t threads, StartThread start)
    : limit_(std::max<std::size_t>(threads, 1)), start_(std::move(start)) {
    if (!start_) start_ = [](std::function<void()> body) { return std::thread(std::move(body)); };
}

WorkerPool::~WorkerPool() { shutdown(); }

bool WorkerPool::post(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    if (stopping_) return false;
    // A new thread only when the queued work outnumbers the idle ones.
    if (threads_.size() < limit_ && idle_ <= queue_.size()) {
        // A woken worker counts as idle until it holds the lock again: with one idle and one job
        // queued, 1 <= 1 starts another thread.
        try {
            threads_.push_back(start_([this] { work(); }));
        } catch (const std::system_error&) {
            if (threads_.empty()) return false;
        }
    }
    queue_.push_back(std::move(job));
    lock.unlock();
    wake_.notify_one();
    return true;
}

void WorkerPool::shutdown() {
    std::vector<std::thread> threads;
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(queue_);
        threads.swap(threads_);
    }
    wake_.notify_all();
    // Destroying the dropped jobs breaks their promises outside the lock.
    dropped.clear();
    // Joined without the lock, which workers need in order to see stopping_ and return. A job must
    // not call this, as its thread would join itself.
    for (std::thread& thread : threads) {
        if (thread.joinable()) thread.join();
    }
}

std::size_t WorkerPool::threadCount() const {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

void WorkerPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        --idle_;
        if (stopping_) return;
        std::function<void()> job = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        job();
        // Frees what the job captured before the lock is taken again, since a destructor that
        // posts would deadlock under it.
        job = nullptr;
        lock.lock();
    }
}

}  // namespace orvane::platform
