#include "render/materials.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "engine/files/sha256.h"
#include "engine/files/tests/temp_folder.h"
#include "render/tests/picture_files.h"

namespace orvane {
namespace {

using testing::TempFolder;

using test::pngBytes;

std::vector<std::uint8_t> pattern(int width, int height, int channels, int salt) {
    return test::testPattern(width, height, channels, salt);
}

std::string digest(const std::vector<std::uint8_t>& bytes) {
    return sha256Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

TEST(MaterialLooks, TableNamesAndIndexesPastTheEnd) {
    const char* names[kMaterialCount] = {"Plastic", "Neon",     "Glass",  "Wood",  "WoodPlanks",   "Slate",        "Concrete",
                                         "Cobblestone", "Brick", "Granite", "Marble", "Pebble", "Sand",  "Grass",
                                         "Fabric",  "Metal",    "CorrodedMetal", "DiamondPlate", "Foil", "Ice"};
    for (int m = 0; m < kMaterialCount; ++m) EXPECT_EQ(materialName(static_cast<std::uint8_t>(m)), names[m]);
    EXPECT_EQ(materialName(25), "Plastic");
    EXPECT_EQ(materialName(255), "Plastic");

    const auto same = [](const MaterialLook& a, const MaterialLook& b) {
        return a.studsPerTile == b.studsPerTile && a.reflectance == b.reflectance && a.metallic == b.metallic &&
               a.glows == b.glows;
    };
    EXPECT_TRUE(same(materialLook(25), {8, 0.04f, 0, false}));
    EXPECT_TRUE(same(materialLook(0), {8, 0.045f, 0, false}));
    EXPECT_TRUE(same(materialLook(1), {8, 0.04f, 0, true}));
    EXPECT_TRUE(same(materialLook(7), {12, 0.04f, 0, false}));
    EXPECT_TRUE(same(materialLook(14), {4, 0.03f, 0, false}));
    EXPECT_TRUE(same(materialLook(16), {8, 0.04f, 1, false}));
    EXPECT_TRUE(same(materialLook(19), {10, 0.06f, 0, false}));
    int metals = 0;
    for (int m = 0; m < kMaterialCount; ++m) metals += materialLook(static_cast<std::uint8_t>(m)).metallic == 1;
    EXPECT_EQ(metals, 4);  // Metal, CorrodedMetal, DiamondPlate, Foil
}

// Values worked out independently with 64-bit arithmetic reduced modulo 2^32; the large and negative
// inputs need the products to wrap around.
TEST(MaterialNoise, HashWrapsAround) {
    struct Case {
        std::int32_t x, y, seed;
        std::uint32_t hash;
    };
    for (const Case& c : {Case{0, 0, 0, 0}, Case{1, 0, 0, 0x46507de6u}, Case{0, 1, 0, 0xc9db0fe4u},
                          Case{0, 0, 1, 0x205f0435u}, Case{3, 5, 7, 0x0db85e7au}, Case{-1, -1, -1, 0xc3a26806u},
                          Case{2147483647, -2147483647 - 1, 977, 0xf35e8025u}, Case{511, 511, 102, 0x97b7a33bu}}) {
        EXPECT_EQ(noiseHash(c.x, c.y, c.seed), c.hash) << c.x << ", " << c.y << ", " << c.seed;
        EXPECT_EQ(noiseRandom(c.x, c.y, c.seed), static_cast<float>(c.hash & 0xFFFFFF) / 16777216.0f);
    }
    EXPECT_FLOAT_EQ(noiseRandom(3, 5, 7), 0.72019159f);
}

// Everything is periodic over the unit square, so a shift by a whole tile gives the same noise.
TEST(MaterialNoise, PeriodicOverTheUnitSquare) {
    for (const auto& [u, v] : {std::pair{0.013f, 0.29f}, {0.5f, 0.5f}, {0.77f, 0.991f}, {0.999f, 0.001f}}) {
        SCOPED_TRACE(::testing::Message() << u << ", " << v);
        for (const auto& [du, dv] : {std::pair{1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, -1.0f}}) {
            EXPECT_NEAR(valueNoise(u + du, v + dv, 7, 3, 5), valueNoise(u, v, 7, 3, 5), 1e-4f);
            EXPECT_NEAR(fractalNoise(u + du, v + dv, 4, 5, 9), fractalNoise(u, v, 4, 5, 9), 1e-4f);
            const CellSample a = cellNoise(u + du, v + dv, 6, 51), b = cellNoise(u, v, 6, 51);
            EXPECT_EQ(a.id, b.id);
            EXPECT_NEAR(a.f1, b.f1, 1e-4f);
            EXPECT_NEAR(a.f2, b.f2, 1e-4f);
            EXPECT_NEAR(a.dx, b.dx, 1e-4f);
            EXPECT_NEAR(a.dy, b.dy, 1e-4f);
            const WarpedPoint w = warpCoordinates(u + du, v + dv, 0.1f, 30), x = warpCoordinates(u, v, 0.1f, 30);
            EXPECT_NEAR(w.u - du, x.u, 1e-4f);
            EXPECT_NEAR(w.v - dv, x.v, 1e-4f);
        }
    }
}

TEST(MaterialNoise, ValueNoiseHitsTheCornersAndCellNoiseFindsItsPoint) {
    // At a cell corner the value is the corner's random number; halfway it is the eased average.
    EXPECT_EQ(valueNoise(0.25f, 0.5f, 4, 2, 3), noiseRandom(1, 1, 3));
    EXPECT_EQ(valueNoise(0, 0, 4, 2, 3), noiseRandom(0, 0, 3));
    EXPECT_FLOAT_EQ(valueNoise(0.125f, 0, 4, 2, 3), (noiseRandom(0, 0, 3) + noiseRandom(1, 0, 3)) / 2);
    // The point of cell (2, 1) of 4, sampled exactly: distance 0 and its id.
    const float px = 2 + 0.1f + 0.8f * noiseRandom(2, 1, 8), py = 1 + 0.1f + 0.8f * noiseRandom(2, 1, 15);
    const CellSample at = cellNoise(px / 4, py / 4, 4, 8);
    EXPECT_NEAR(at.f1, 0, 1e-5f);
    EXPECT_GT(at.f2, 0.1f);
    EXPECT_EQ(at.id, 2 + 4 * 1);
    // Neighbours wrap: a point just right of the last column sees the first column's points.
    const CellSample edge = cellNoise(0.9999f, 0.6f, 4, 8);
    EXPECT_GE(edge.id, 0);
    EXPECT_LT(edge.id, 16);
    EXPECT_LE(edge.f1, edge.f2);
}

TEST(MaterialNoise, BoxBlurWrapsAround) {
    std::vector<float> map(8 * 8, 0);
    map[0] = 9;  // one spike in the top-left corner
    const std::vector<float> blurred = boxBlur(map, 8, 1);
    float total = 0;
    for (const float f : blurred) total += f;
    EXPECT_FLOAT_EQ(total, 9);
    for (const int x : {7, 0, 1}) {
        for (const int y : {7, 0, 1}) EXPECT_FLOAT_EQ(blurred[static_cast<std::size_t>(y * 8 + x)], 1) << x << ", " << y;
    }
    EXPECT_EQ(blurred[2], 0);
    EXPECT_EQ(blurred[8 * 6 + 6], 0);
}

std::vector<MaterialTexel> flatSamples(int size) {
    return std::vector<MaterialTexel>(static_cast<std::size_t>(size * size), MaterialTexel{1, 1, 1, 0.5f, 0.5f, 1});
}

TEST(MaterialRelief, SobelNormalsWrapAtTheEdges) {
    constexpr int size = 16;
    std::vector<MaterialTexel> samples = flatSamples(size);
    samples[0].height = 1;  // a raised texel in the top-left corner
    const std::vector<std::uint8_t> relief = reliefPixels(samples, size, 4, 0);
    ASSERT_EQ(relief.size(), std::size_t{size * size * 4});
    const auto at = [&](int x, int y, int c) { return int{relief[static_cast<std::size_t>((y * size + x) * 4 + c)]}; };
    // k = 16 × 0.5 / 64 × 4 = 0.5. Left of the bump (across the edge, x = 15) the height rises toward
    // +x: gx = 2 × 0.5 / 4 = 0.25, nx = -0.125, ny = 0: red = toByte(-0.125 / √1.015625 × 0.5 + 0.5) = 112.
    EXPECT_EQ(at(15, 0, 0), 112);
    EXPECT_EQ(at(15, 0, 1), 128);
    EXPECT_EQ(at(1, 0, 0), 143);   // right of it, the other way
    EXPECT_EQ(at(0, 15, 1), 112);  // above it across the top edge: the height rises toward +y
    EXPECT_EQ(at(0, 1, 1), 143);
    EXPECT_EQ(at(15, 15, 0), 120);  // a diagonal neighbour counts once: gx = gy = 0.125
    EXPECT_EQ(at(15, 15, 1), 120);
    EXPECT_EQ(at(0, 0, 0), 128);  // the top of the bump is level
    EXPECT_EQ(at(8, 8, 0), 128);
    for (std::size_t i = 0; i < relief.size(); i += 4) {
        EXPECT_EQ(relief[i + 2], 255);  // no occlusion asked for
        EXPECT_EQ(relief[i + 3], 255);  // metalness 1
    }
}

TEST(MaterialRelief, OcclusionDarkensWhatLiesBelowItsSurroundings) {
    constexpr int size = 96;  // blur radius 96 / 48 = 2
    std::vector<MaterialTexel> samples = flatSamples(size);
    samples[static_cast<std::size_t>(50 * size + 50)].height = 0.2f;  // a pit
    samples[static_cast<std::size_t>(10 * size + 10)].height = 0.9f;  // a spike
    samples[static_cast<std::size_t>(10 * size + 10)].metalness = 0.5f;
    const std::vector<std::uint8_t> relief = reliefPixels(samples, size, 1, 0.8f);
    const auto blue = [&](int x, int y) { return int{relief[static_cast<std::size_t>((y * size + x) * 4 + 2)]}; };
    // The pit: blurred height 0.5 - 0.3 / 25 = 0.488, 0.288 below: 1 - 0.8 × clamp01(0.864) = 0.3088.
    EXPECT_EQ(blue(50, 50), 79);
    EXPECT_EQ(blue(10, 10), 255);  // a spike lies above its surroundings
    EXPECT_EQ(blue(11, 10), 245);  // next to the spike the blur is raised: 1 - 0.8 × 0.048
    EXPECT_EQ(blue(70, 20), 255);
    EXPECT_EQ(relief[static_cast<std::size_t>((10 * size + 10) * 4 + 3)], 128);
    EXPECT_TRUE(reliefPixels(samples, size + 1, 1, 0.8f).empty());
}

TEST(MaterialTextures, NeonIsFlatNeutralAndUnoccluded) {
    for (const std::uint8_t m : {std::uint8_t{1}, std::uint8_t{25}}) {
        const MaterialTextures t = generateMaterialTextures(m, 64);
        ASSERT_EQ(t.surface.size(), 64u * 64 * 4);
        ASSERT_EQ(t.relief.size(), 64u * 64 * 4);
        for (std::size_t i = 0; i < t.surface.size(); i += 4) {
            ASSERT_EQ((std::array<int, 4>{t.surface[i], t.surface[i + 1], t.surface[i + 2], t.surface[i + 3]}),
                      (std::array<int, 4>{128, 128, 128, 128}));
            ASSERT_EQ((std::array<int, 4>{t.relief[i], t.relief[i + 1], t.relief[i + 2], t.relief[i + 3]}),
                      (std::array<int, 4>{128, 128, 255, 255}));
        }
    }
    EXPECT_TRUE(generateMaterialTextures(0, 0).surface.empty());
}

TEST(MaterialTextures, NoOcclusionWhereTheStrengthIsZero) {
    for (const std::uint8_t m : {0, 1, 2, 10}) {  // Plastic, Neon, Glass, Marble
        const MaterialTextures t = generateMaterialTextures(m, 96);
        for (std::size_t i = 2; i < t.relief.size(); i += 4) ASSERT_EQ(t.relief[i], 255) << materialName(m);
    }
    // Where the strength is not zero the crevices do darken.
    const MaterialTextures brick = generateMaterialTextures(8, 96);
    int darkened = 0;
    for (std::size_t i = 2; i < brick.relief.size(); i += 4) darkened += brick.relief[i] < 200;
    EXPECT_GT(darkened, 50);
}

// The seam between the last and the first column (and row) is no rougher than the roughest pair of
// neighbouring columns (rows) inside: a pattern that did not wrap would jump there. (Mortar lines
// and plank gaps fall on the seam by design; they fall inside as well.)
TEST(MaterialTextures, TileSeamlessly) {
    constexpr int size = 128;
    for (int m = 0; m < kMaterialCount; ++m) {
        SCOPED_TRACE(materialName(static_cast<std::uint8_t>(m)));
        const MaterialTextures t = generateMaterialTextures(static_cast<std::uint8_t>(m), size);
        for (const auto* bytes : {&t.surface, &t.relief}) {
            const auto at = [&](int x, int y, int c) {
                return int{(*bytes)[static_cast<std::size_t>(((y % size) * size + (x % size)) * 4 + c)]};
            };
            // The summed difference between column j and j + 1, and between row j and j + 1.
            const auto columns = [&](int j) {
                int sum = 0;
                for (int i = 0; i < size; ++i) {
                    for (int c = 0; c < 4; ++c) sum += std::abs(at(j, i, c) - at(j + 1, i, c));
                }
                return sum;
            };
            const auto rows = [&](int j) {
                int sum = 0;
                for (int i = 0; i < size; ++i) {
                    for (int c = 0; c < 4; ++c) sum += std::abs(at(i, j, c) - at(i, j + 1, c));
                }
                return sum;
            };
            int roughestColumns = 0, roughestRows = 0;
            for (int j = 0; j + 1 < size; ++j) {
                roughestColumns = std::max(roughestColumns, columns(j));
                roughestRows = std::max(roughestRows, rows(j));
            }
            EXPECT_LE(columns(size - 1), roughestColumns * 5 / 4 + size) << "roughest inside " << roughestColumns;
            EXPECT_LE(rows(size - 1), roughestRows * 5 / 4 + size) << "roughest inside " << roughestRows;
        }
    }
}

TEST(MaterialTextures, SameBytesEveryTimeAndOnEveryThread) {
    std::vector<std::future<MaterialTextures>> tasks;
    for (int m = 0; m < kMaterialCount; ++m) {
        tasks.push_back(std::async(std::launch::async, [m] { return generateMaterialTextures(static_cast<std::uint8_t>(m), 48); }));
    }
    for (int m = 0; m < kMaterialCount; ++m) {
        const MaterialTextures parallel = tasks[static_cast<std::size_t>(m)].get();
        const MaterialTextures again = generateMaterialTextures(static_cast<std::uint8_t>(m), 48);
        EXPECT_EQ(parallel.surface, again.surface) << materialName(static_cast<std::uint8_t>(m));
        EXPECT_EQ(parallel.relief, again.relief) << materialName(static_cast<std::uint8_t>(m));
    }
}

// Any change of compiler, flags or formula that alters a single byte of these textures fails here.
TEST(MaterialTextures, DigestsOfWholeTextures) {
    struct Case {
        std::uint8_t material;
        const char* surface;
        const char* relief;
    };
    for (const Case& c : {
             Case{0,  // Plastic
                  "97f81b92735442c49db427b09b701582ee8bb3e89421da75cee229be2e06162d",
                  "4d45b53b5dba7d5e33e5b96e170a23cdcb3cb7374efc548a48fe0e8459c0abde"},
             Case{4,  // WoodPlanks
                  "424de776606a63e18f2c739bf0ac272d8c6860edd57a2c8e2205ee010bba0161",
                  "658524df977d07d2a97d73543dac45a46b9ce0bcb6f5f9712fc92138d5059038"},
             Case{8,  // Brick
                  "3b29775fd51b48457a80eeada375f7babaad3ff2bd8a42c85361004bcf28e9bb",
                  "ec073741872617e8c5eb44d4a5e6dec836c1f9f968ecdaf6a76f05857bc3e35b"},
             Case{10,  // Marble
                  "e484e71db585e6c38afa1c8de8db1403dfb1f87bd9c188f2a965ac1ef2b9d9c8",
                  "c9ee12229ac7c93958e900ff1605cceea9ea2a169117831c1d868976156095d4"},
             Case{16,  // CorrodedMetal
                  "9acf3c186a92c05226e77ad1c789a321d6501528b33f78dc4e53029f24fa0911",
                  "a354fe9cd099d43d171b5c8e8f1d16a53c5837cae946715716e0a99a8c250330"},
             Case{18,  // Foil
                  "4c4a2afab83c38ce871035b1b751acd147328824beaf9088bf2ba0173826f1c8",
                  "038e1bf70ae0b7ec197d3933739359e8c91d5db24b3ddc33804a05523f8c303d"},
         }) {
        const MaterialTextures t = generateMaterialTextures(c.material, 512);
        EXPECT_EQ(digest(t.surface), c.surface) << materialName(c.material);
        EXPECT_EQ(digest(t.relief), c.relief) << materialName(c.material);
    }
}

TEST(MaterialFiles, BothPicturesAtTheExactSize) {
    TempFolder folder;
    const std::vector<std::uint8_t> surface = pattern(8, 8, 4, 1), relief = pattern(8, 8, 4, 2);
    folder.write("Brick.surface.png", pngBytes(8, 8, 4, surface));
    folder.write("Brick.relief.png", pngBytes(8, 8, 4, relief));
    const auto loaded = loadMaterialTextures(8, folder.path(), 8);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->surface, surface);
    EXPECT_EQ(loaded->relief, relief);
    EXPECT_FALSE(loadMaterialTextures(8, folder.path(), 16));  // both the wrong size
    EXPECT_FALSE(loadMaterialTextures(9, folder.path(), 8));   // Granite has no files
    EXPECT_FALSE(loadMaterialTextures(8, folder.path() / "missing", 8));

    // A picture without alpha comes out with four channels, alpha 255.
    const std::vector<std::uint8_t> rgb = pattern(8, 8, 3, 5);
    folder.write("Plastic.surface.png", pngBytes(8, 8, 3, rgb));
    folder.write("Plastic.relief.png", pngBytes(8, 8, 4, relief));
    for (const std::uint8_t m : {std::uint8_t{0}, std::uint8_t{25}}) {  // past the table: Plastic's files
        const auto plastic = loadMaterialTextures(m, folder.path(), 8);
        ASSERT_TRUE(plastic);
        ASSERT_EQ(plastic->surface.size(), 8u * 8 * 4);
        for (std::size_t i = 0; i < 64; ++i) {
            EXPECT_EQ(plastic->surface[i * 4], rgb[i * 3]);
            EXPECT_EQ(plastic->surface[i * 4 + 2], rgb[i * 3 + 2]);
            EXPECT_EQ(plastic->surface[i * 4 + 3], 255);
        }
    }
}

TEST(MaterialFiles, OneBadPictureRefusesThePair) {
    struct Case {
        const char* what;
        std::string surface;  // empty: no file
        std::string relief;
    };
    const std::string good = pngBytes(8, 8, 4, pattern(8, 8, 4, 3));
    const std::string small = pngBytes(4, 4, 4, pattern(4, 4, 4, 3));
    const std::string wide = pngBytes(16, 8, 4, pattern(16, 8, 4, 3));
    for (const Case& c : {Case{"surface smaller than the relief", small, good}, Case{"relief too wide", good, wide},
                          Case{"no relief", good, ""}, Case{"no surface", "", good},
                          Case{"not a picture", "not a picture at all", good},
                          Case{"cut short", good.substr(0, good.size() / 2), good}}) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        if (!c.surface.empty()) folder.write("Ice.surface.png", c.surface);
        if (!c.relief.empty()) folder.write("Ice.relief.png", c.relief);
        EXPECT_FALSE(loadMaterialTextures(19, folder.path(), 8));
    }
}

}  // namespace
}  // namespace orvane
