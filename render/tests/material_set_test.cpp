// Gathering the 20 material textures at start-up: files first, generated otherwise, and a failing
// task never ends start-up.
#include "render/material_set.h"

#include <atomic>
#include <new>
#include <set>

#include <gtest/gtest.h>

namespace orvane {
namespace {

constexpr std::int32_t kSize = 4;

MaterialTextures filled(std::uint8_t value) {
    MaterialTextures t;
    t.surface.assign(kSize * kSize * 4, value);
    t.relief.assign(kSize * kSize * 4, value);
    return t;
}

TEST(MaterialSet, FilesWinGeneratedTexturesFillTheRestAndFailuresFallBack) {
    std::atomic<int> generated{0};
    std::array<std::atomic<int>, kMaterialCount> attempts{};
    MaterialSource source;
    source.load = [](std::uint8_t m, const std::filesystem::path&, std::int32_t size) -> std::optional<MaterialTextures> {
        if (m == 2) return filled(200);                      // a complete pair of files
        if (m == 3) {                                         // files of the wrong size
            MaterialTextures t = filled(201);
            t.relief.resize(static_cast<std::size_t>(size));
            return t;
        }
        return std::nullopt;
    };
    source.generate = [&](std::uint8_t m, std::int32_t) {
        ++generated;
        int attempt = ++attempts[m];
        if (m == 7 && attempt == 1) throw std::bad_alloc();  // fails once, under memory pressure
        if (m == 9) throw std::runtime_error("always");      // never works
        return filled(m);
    };
    std::vector<MaterialTextures> set = gatherMaterialTextures("/nowhere", kSize, source);
    ASSERT_EQ(set.size(), static_cast<std::size_t>(kMaterialCount));
    for (int m = 0; m < kMaterialCount; ++m) {
        SCOPED_TRACE(m);
        ASSERT_EQ(set[m].surface.size(), static_cast<std::size_t>(kSize * kSize * 4));
        ASSERT_EQ(set[m].relief.size(), static_cast<std::size_t>(kSize * kSize * 4));
    }
    EXPECT_EQ(set[2].surface[0], 200);
    EXPECT_EQ(set[3].surface[0], 3);  // generated instead of the wrong-sized files
    EXPECT_EQ(set[7].surface[0], 7);  // the second attempt
    EXPECT_EQ(attempts[7], 2);
    // Never generated: plain textures that leave the part's colour as it is.
    EXPECT_EQ(set[9].surface, plainMaterialTextures(kSize).surface);
    EXPECT_EQ(set[9].relief, plainMaterialTextures(kSize).relief);
    EXPECT_EQ(set[19].surface[0], 19);
}

TEST(MaterialSet, PlainTexturesAreNeutral) {
    MaterialTextures t = plainMaterialTextures(2);
    ASSERT_EQ(t.surface.size(), 16u);
    EXPECT_EQ(t.surface[0], 128);
    EXPECT_EQ(t.relief[0], 128);  // normal x 0
    EXPECT_EQ(t.relief[2], 255);  // no occlusion
}

TEST(MaterialSet, WithNoMaterialsFolderEveryMaterialIsGenerated) {
    std::vector<MaterialTextures> set = gatherMaterialTextures("/no/such/folder", 8, defaultMaterialSource());
    std::set<std::vector<std::uint8_t>> distinct;
    for (const MaterialTextures& t : set) {
        ASSERT_EQ(t.surface.size(), 8u * 8u * 4u);
        distinct.insert(t.surface);
    }
    EXPECT_GT(distinct.size(), 10u);
}

}  // namespace
}  // namespace orvane
