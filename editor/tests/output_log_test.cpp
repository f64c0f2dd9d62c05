// The Output panel's store: the line limit, clearing, the level colours and lines from other threads.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "editor/output_log.h"

namespace orvane::editor {
namespace {

// Checks the line store through its own calls: append adds at the back and asks for a scroll to
// the bottom, snapshot returns the lines, clear empties them, and read hands a callback the lines
// with the scroll flag. Each test has its own log; only the threaded one also goes through the
// program-wide logger. Here 2001 appends leave "2" to "2001", so the oldest line is dropped first.
TEST(OutputLog, KeepsTheNewest2000Lines) {
    OutputLog output;
    for (int i = 1; i <= 2001; ++i) output.append(log::Level::Info, std::to_string(i));
    const auto lines = output.snapshot();
    ASSERT_EQ(lines.size(), 2000u);
    EXPECT_EQ(lines.front().text, "2");
    EXPECT_EQ(lines.back().text, "2001");
    EXPECT_TRUE(output.scrollToBottom());
}

TEST(OutputLog, ClearEmptiesAndTheNextLineStartsANewList) {
    OutputLog output;
    output.append(log::Level::Warn, "one");
    output.append(log::Level::Error, "100% done {}");
    output.clear();
    EXPECT_EQ(output.size(), 0u);
    // The percent sign and braces must come back exactly as given, so the text may not be treated
    // as a format string on its way in.
    output.append(log::Level::Error, "100% done {}");
    const auto lines = output.snapshot();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "100% done {}");
    EXPECT_EQ(lines[0].level, log::Level::Error);
}

TEST(OutputLog, LevelColours) {
    struct Case {
        log::Level level;
        LevelColour colour;
    };
    // The value 7 has no colour of its own and must fall back to the panel's text colour, as Info
    // does.
    const Case cases[] = {
        {log::Level::Warn, {1.0f, 0.8f, 0.35f, 1.0f, false}},
        {log::Level::Error, {1.0f, 0.42f, 0.4f, 1.0f, false}},
        {log::Level::Info, {1, 1, 1, 1, true}},
        {static_cast<log::Level>(7), {1, 1, 1, 1, true}},
    };
    for (const Case& c : cases) {
        const LevelColour got = logLevelColour(c.level);
        EXPECT_EQ(got.useTextColour, c.colour.useTextColour) << int(c.level);
        if (!c.colour.useTextColour) {
            EXPECT_FLOAT_EQ(got.r, c.colour.r);
            EXPECT_FLOAT_EQ(got.g, c.colour.g);
            EXPECT_FLOAT_EQ(got.b, c.colour.b);
            EXPECT_FLOAT_EQ(got.a, c.colour.a);
        }
    }
}

// Background tasks log through the logger's sinks on their own threads while the panel reads.
TEST(OutputLog, LinesFromOtherThreadsWhileThePanelReads) {
    OutputLog output;
    // The sink holds a reference to the local log, so it has to be removed before the log goes out
    // of scope, and after the writers are joined so that no line is lost.
    const int sink = log::addSink([&](log::Level level, std::string_view text) { output.append(level, text); });
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < 600; ++i) log::info("writer {} line {}", t, i);
        });
    }
    std::size_t largest = 0;
    for (int i = 0; i < 200; ++i) {
        output.read([&](const std::deque<LogLine>& lines, bool& scroll) {
            largest = std::max(largest, lines.size());
            for (const LogLine& line : lines) ASSERT_FALSE(line.text.empty());
            scroll = false;
        });
        if (i % 50 == 0) output.clear();
    }
    for (std::thread& writer : writers) writer.join();
    log::removeSink(sink);
    EXPECT_LE(largest, OutputLog::kMaxLines);
    EXPECT_LE(output.size(), OutputLog::kMaxLines);
}

}  // namespace
}  // namespace orvane::editor
