#pragma once
// Comparing vectors in tests: each component within a tolerance, reported by GoogleTest as
// separate expectations.

#include <gtest/gtest.h>

#include "engine/core/value.h"

namespace orvane::test {

inline void expectNear(Vec3 actual, Vec3 expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

}  // namespace orvane::test
