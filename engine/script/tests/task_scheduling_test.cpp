#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/script/tests/script_harness.h"

namespace orvane::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

TEST(TaskScheduling, WaitReturnsTheElapsedRuntimeTime) {
    ScriptHarness h;
    h.run("print(task.wait(1))");
    h.step(0.4);
    h.step(0.4);
    EXPECT_THAT(h.takePrints(), IsEmpty());
    h.step(0.4);
    const std::vector<std::string> prints = h.takePrints();
    ASSERT_EQ(prints.size(), 1u);
    EXPECT_NEAR(std::stod(prints[0]), 1.2, 1e-9);
    EXPECT_THAT(h.takeErrors(), IsEmpty());
}

}  // namespace
}  // namespace orvane::testing
