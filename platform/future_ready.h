#pragma once
// Looking at a background job's future without waiting: the worker pools' jobs and the hub's
// request threads are checked this way once a frame, and their value taken once it is there.

#include <chrono>
#include <future>

namespace orvane::platform {

// Whether the future's job has ended; false for an empty future. Never waits.
template <class T>
bool isReady(const std::future<T>& future) {
    return future.valid() && future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace orvane::platform
