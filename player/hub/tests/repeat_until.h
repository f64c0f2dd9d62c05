#pragma once
// Driving a hub state, or the whole screen, the way the frame loop does: one step at a time with a
// short pause between steps, until a condition holds or for a while.

#include <chrono>
#include <functional>
#include <thread>

namespace orvane::test {

// Runs step until done() holds after it; false after the time limit.
inline bool repeatUntil(const std::function<void()>& step, const std::function<bool()>& done,
                        std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        step();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Runs step again and again for the time given.
inline void repeatFor(const std::function<void()>& step, std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace orvane::test
