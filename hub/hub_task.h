#pragma once
// Hub requests as background tasks: every request the programs send to the hub runs as a task of
// its own; its owner keeps the task, looks at it once a frame without waiting and applies the
// value on the main thread.
//
// A task carries the session generation it was started for. A HubTasks starts tasks, counts the
// generations (or follows an owner's counter) and keeps the tasks set aside: when the user signs in
// or out the generation moves on, a task of an older generation still running is set aside (it
// ends on its own, and its value is dropped), so nothing one user asked for reaches the next
// user's pages and the next request of the kind can start at once.
//
// Not a thread pool: a task is one thread for as long as its request runs, and destroying a task
// (or the HubTasks with the tasks it set aside) waits for its thread.

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/future_ready.h"

namespace orvane {

// Starts body on a thread of its own; the future gives its value. An empty future when no thread
// can be started (the caller shows that its request did not start).
template <class F>
std::future<std::invoke_result_t<std::decay_t<F>>> runInBackground(F&& body) {
    try {
        return std::async(std::launch::async, std::forward<F>(body));
    } catch (const std::system_error&) {
        return {};
    }
}

// Starts body on a thread nobody waits for; for a request whose answer does not matter (signing
// out). body must hold everything it uses; without a thread to be had it is not run.
template <class F>
void runDetached(F&& body) {
    try {
        std::thread(std::forward<F>(body)).detach();
    } catch (const std::system_error&) {
    }
}

// Hub tasks are looked at with the same isReady as the worker pools' jobs.
using platform::isReady;

// The value of a finished task, taken out of the future (which becomes empty); nothing while the
// future holds no task or its task runs. Never waits.
template <class T>
std::optional<T> takeReady(std::future<T>& future) {
    if (!isReady(future)) return std::nullopt;
    return future.get();
}

// One request's task and the session generation it was started for.
template <class T>
struct HubTask {
    std::future<T> future;
    std::uint64_t generation = 0;
    // Started and not yet taken (finished or not).
    bool busy() const { return future.valid(); }
    // Started and not finished.
    bool running() const { return future.valid() && !isReady(future); }
};

class HubTasks {
public:
    // Counts generations of its own, from 1 (nextGeneration moves on).
    HubTasks() = default;
    // Follows an owner's counter, which must outlive this object.
    explicit HubTasks(const std::uint64_t& followed) : generation_(&followed) {}
    // Waits for the tasks set aside.
    ~HubTasks() = default;
    HubTasks(const HubTasks&) = delete;
    HubTasks& operator=(const HubTasks&) = delete;

    std::uint64_t generation() const { return *generation_; }
    // For a HubTasks with its own counter: a new generation.
    void nextGeneration() { ++own_; }

    // Starts body for the current generation.
    template <class T, class F>
    HubTask<T> start(F&& body) {
        return HubTask<T>{runInBackground(std::forward<F>(body)), generation()};
    }

    // The task's value when it finished for the current generation; a stale value is dropped.
    template <class T>
    std::optional<T> take(HubTask<T>& task) {
        std::optional<T> value = takeReady(task.future);
        if (value && task.generation != generation()) return std::nullopt;
        return value;
    }

    // Sets the task aside, whatever its generation: it ends on its own and its value is dropped.
    template <class T>
    void retire(HubTask<T>& task) {
        retire(task.future);
    }
    template <class T>
    void retire(std::future<T>& future) {
        if (future.valid()) retired_.push_back(std::make_unique<Retired<T>>(std::move(future)));
    }

    // True when no task of this kind is busy for the current generation; one of an older
    // generation is set aside first.
    template <class T>
    bool idle(HubTask<T>& task) {
        if (task.busy() && task.generation != generation()) retire(task);
        return !task.busy();
    }

    // Forgets the tasks set aside that have ended; once a frame.
    void sweep() {
        std::erase_if(retired_, [](const std::unique_ptr<Aside>& task) { return task->done(); });
    }
    std::size_t setAside() const { return retired_.size(); }

private:
    struct Aside {
        virtual ~Aside() = default;
        virtual bool done() const = 0;
    };
    template <class T>
    struct Retired : Aside {
        explicit Retired(std::future<T> f) : future(std::move(f)) {}
        bool done() const override { return isReady(future); }
        std::future<T> future;
    };

    std::uint64_t own_ = 1;
    const std::uint64_t* generation_ = &own_;
    std::vector<std::unique_ptr<Aside>> retired_;
};

}  // namespace orvane
