/*
 * Checks which console stream each log level goes to, how messages are formatted, and how sinks
 * are added, called and removed. capture runs a callable while both streams are redirected, so the
 * output can be compared as text. Sinks belong to the whole process, so the tests that add them
 * here remove them by id before the captured locals go away.
 */
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/log.h"

namespace orvane {
namespace {

struct Captured {
    std::string out, err;
};

// f must not throw, because both captures would then stay open and the next one could not start.
template <typename F>
Captured capture(F&& f) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    f();
    Captured c;
    c.out = testing::internal::GetCapturedStdout();
    c.err = testing::internal::GetCapturedStderr();
    return c;
}

TEST(Log, LevelsGoToTheirStreams) {
    struct Case {
        log::Level level;
        std::string out, err;
    };
    // Only Error goes to the error stream. A value outside the enum is still written, to standard
    // output with a "[?]" tag.
    const Case cases[] = {
        {log::Level::Info, "[info] x\n", ""},
        {log::Level::Warn, "[warn] x\n", ""},
        {log::Level::Error, "", "[error] x\n"},
        {static_cast<log::Level>(7), "[?] x\n", ""},
    };
    for (const Case& c : cases) {
        const Captured got = capture([&] { log::write(c.level, "x"); });
        EXPECT_EQ(got.out, c.out);
        EXPECT_EQ(got.err, c.err);
    }
}

TEST(Log, FormattingFrontsAndEmptyMessages) {
    const Captured got = capture([] {
        log::info("{} joined with {}", "Ann", 2.5);
        log::warn("{:08X}", 0xBEEFu);
        // Doubled braces come out single even without arguments, so the text is still treated as a
        // format string.
        log::error("{{literal}}");
        log::info("");
    });
    EXPECT_EQ(got.out, "[info] Ann joined with 2.5\n[warn] 0000BEEF\n[info] \n");
    EXPECT_EQ(got.err, "[error] {literal}\n");
}

TEST(Log, SinksReceiveTheBareMessageInRegistrationOrder) {
    std::vector<std::pair<int, std::string>> seen;
    std::string order;
    const int a = log::addSink([&](log::Level level, std::string_view m) {
        order += 'a';
        seen.emplace_back(static_cast<int>(level), std::string(m));
    });
    const int b = log::addSink([&](log::Level, std::string_view) { order += 'b'; });
    capture([] {
        log::write(log::Level::Warn, "two\nlines");
        log::write(static_cast<log::Level>(9), "");
    });
    log::removeSink(a);
    log::removeSink(b);
    // A write calls all sinks before it returns, so two writes give "ab" twice and not "aabb".
    EXPECT_EQ(order, "abab");
    ASSERT_EQ(seen.size(), 2u);
    // Warn has the number 1. The sink gets the text without the "[warn]" tag and the final
    // newline, and the inner line break is kept.
    EXPECT_EQ(seen[0], (std::pair<int, std::string>{1, "two\nlines"}));
    EXPECT_EQ(seen[1], (std::pair<int, std::string>{9, ""}));
}

TEST(Log, SinkIdsCountUpAndAreNeverReused) {
    // Run in a fresh process so that this is the first sink of the process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in a child process whose exit code carries the result. Id 1 is free again
    // when the third sink is added, yet it must get 3, and removing an unknown or already removed
    // id must do nothing.
    EXPECT_EXIT(
        {
            const int first = log::addSink([](log::Level, std::string_view) {});
            const int second = log::addSink([](log::Level, std::string_view) {});
            log::removeSink(first);
            const int third = log::addSink([](log::Level, std::string_view) {});
            log::removeSink(12345);   // never returned
            log::removeSink(first);  // already removed
            std::exit(first == 1 && second == 2 && third == 3 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Log, ThrowingSinkStopsTheWalkAndReleasesTheLock) {
    int later = 0;
    const int a = log::addSink([](log::Level, std::string_view) { throw std::runtime_error("sink"); });
    const int b = log::addSink([&](log::Level, std::string_view) { ++later; });
    Captured got;
    // Captured by hand, since an exception passing through capture would skip the calls that end
    // the redirection.
    testing::internal::CaptureStdout();
    EXPECT_THROW(log::write(log::Level::Info, "m"), std::runtime_error);
    got.out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(got.out, "[info] m\n");  // the console had it before the sink threw
    // The second sink was registered after the one that threw, so the walk ended before reaching
    // it.
    EXPECT_EQ(later, 0);
    log::removeSink(a);  // would deadlock if the mutex had been kept
    capture([] { log::info("again"); });
    EXPECT_EQ(later, 1);
    log::removeSink(b);
}

TEST(Log, SinkRemovedWhileAnotherThreadLogs) {
    std::atomic<int> calls{0};
    std::atomic<bool> removed{false};
    std::atomic<bool> calledAfterRemoval{false};
    const int id = log::addSink([&](log::Level, std::string_view) {
        // removed is set only after removeSink() has returned, so a call that finds it true ran
        // after the removal.
        if (removed) calledAfterRemoval = true;
        ++calls;
    });
    // Redirected before the thread starts and restored after it is joined, so no line is written
    // while the stream is being switched.
    testing::internal::CaptureStdout();
    std::thread writer([] {
        for (int i = 0; i < 2000; ++i) log::info("line {}", i);
    });
    while (calls < 10) std::this_thread::yield();
    log::removeSink(id);  // waits for the line being written, then the sink is gone
    removed = true;
    writer.join();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(calledAfterRemoval);
    // The wait above ends only after ten calls, which shows that the sink was really in use when
    // it was removed.
    EXPECT_GE(calls.load(), 10);
}

}  // namespace
}  // namespace orvane
