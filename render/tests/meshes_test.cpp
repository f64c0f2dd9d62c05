#include "render/meshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace orvane {
namespace {

constexpr Color kWhite{1, 1, 1, 1};

Vec3 positionOf(const Vertex& v) { return {v.position[0], v.position[1], v.position[2]}; }
Vec3 normalOf(const Vertex& v) { return {v.normal[0], v.normal[1], v.normal[2]}; }

// The eight meshes of the scene renderer, plus the body box without rounding and with a radius that
// has to be clamped.
struct NamedMesh {
    std::string name;
    Mesh mesh;
    std::size_t vertices;
    std::size_t triangles;
};

std::vector<NamedMesh> allMeshes(const Color& colour) {
    return {
        {"block", makeBlockMesh({1, 1, 1}, colour), 24, 12},
        {"sphere", makeSphereMesh(colour), 561, 960},
        {"cylinder", makeCylinderMesh(colour), 132, 128},
        {"wedge", makeWedgeMesh(colour), 18, 8},
        {"torso", makeBodyPartMesh({2, 2, 1}, 0.14f, torsoUvRects(), colour), 864, 1452},
        {"head", makeHeadMesh(1.25f, 1.15f, 0.22f, {0, 0, 1, 1}, colour), 784, 1440},
        {"right limb", makeBodyPartMesh({1, 2, 1}, 0.14f, rightLimbUvRects(), colour), 864, 1452},
        {"left limb", makeBodyPartMesh({1, 2, 1}, 0.14f, leftLimbUvRects(), colour), 864, 1452},
        {"square box", makeBodyPartMesh({1, 2, 1}, 0, torsoUvRects(), colour), 24, 12},
        {"clamped box", makeBodyPartMesh({1, 2, 1}, 5, torsoUvRects(), colour), 864, 1452},
    };
}

TEST(ShapeMeshes, CountsColoursAndIndices) {
    const Color colour{0.25f, 0.5f, 0.75f, 0.5f};
    for (const NamedMesh& m : allMeshes(colour)) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(m.mesh.vertices.size(), m.vertices);
        ASSERT_EQ(m.mesh.indices.size() % 3, 0u);
        EXPECT_EQ(m.mesh.indices.size() / 3, m.triangles);
        for (const std::uint32_t i : m.mesh.indices) ASSERT_LT(i, m.mesh.vertices.size());
        for (const Vertex& v : m.mesh.vertices) {
            const Color vertexColour{v.color[0], v.color[1], v.color[2], v.color[3]};
            ASSERT_EQ(vertexColour, colour);
            ASSERT_NEAR(length(normalOf(v)), 1.0f, 1e-5f);
        }
    }
}

// Counter-clockwise seen from outside: the face normal points away from the inside of the (convex)
// shape, taken as the average of its vertex positions.
TEST(ShapeMeshes, EveryTriangleFacesOutward) {
    for (const NamedMesh& m : allMeshes(kWhite)) {
        SCOPED_TRACE(m.name);
        Vec3 centre{0, 0, 0};
        for (const Vertex& v : m.mesh.vertices) centre = centre + positionOf(v);
        centre = centre * (1.0f / static_cast<float>(m.mesh.vertices.size()));
        std::size_t solid = 0;
        for (std::size_t t = 0; t < m.mesh.indices.size(); t += 3) {
            const Vec3 a = positionOf(m.mesh.vertices[m.mesh.indices[t]]);
            const Vec3 b = positionOf(m.mesh.vertices[m.mesh.indices[t + 1]]);
            const Vec3 c = positionOf(m.mesh.vertices[m.mesh.indices[t + 2]]);
            const Vec3 normal = cross(b - a, c - a);
            const Vec3 outward = (a + b + c) * (1.0f / 3) - centre;
            ASSERT_GE(dot(normal, outward), 0.0f) << "triangle " << t / 3;
            if (length(normal) > 1e-9f) ++solid;
        }
        // Only the head's pole rows collapse to a point.
        EXPECT_EQ(solid, m.name == "head" ? m.triangles - 2 * 48 : m.triangles);
    }
}

TEST(ShapeMeshes, BlockSpansItsSizeAndOrdersTheFrontCorners) {
    const Mesh mesh = makeBlockMesh({2, 4, 6}, kWhite);
    for (const Vertex& v : mesh.vertices) {
        EXPECT_EQ(std::fabs(v.position[0]), 1.0f);
        EXPECT_EQ(std::fabs(v.position[1]), 2.0f);
        EXPECT_EQ(std::fabs(v.position[2]), 3.0f);
    }
    // The sixth face, normal -Z.
    const std::vector<Vec3> expected = {{-1, -2, -3}, {-1, 2, -3}, {1, 2, -3}, {1, -2, -3}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(positionOf(mesh.vertices[20 + i]), expected[i]) << i;
        EXPECT_EQ(normalOf(mesh.vertices[20 + i]), (Vec3{0, 0, -1}));
    }
}

TEST(ShapeMeshes, SphereAndCylinderGeometry) {
    for (const Vertex& v : makeSphereMesh(kWhite).vertices) {
        EXPECT_NEAR(length(positionOf(v)), 0.5f, 1e-6f);
        EXPECT_EQ(positionOf(v), normalOf(v) * 0.5f);
    }
    const Mesh cylinder = makeCylinderMesh(kWhite);
    for (std::size_t i = 0; i < cylinder.vertices.size(); ++i) {
        const Vertex& v = cylinder.vertices[i];
        EXPECT_EQ(std::fabs(v.position[1]), 0.5f);
        if (i < 66) {  // the side: horizontal normals, on the radius
            EXPECT_EQ(v.normal[1], 0.0f);
            EXPECT_NEAR(std::hypot(v.position[0], v.position[2]), 0.5f, 1e-6f);
        } else {  // the caps keep vertices of their own, so the rim stays sharp
            EXPECT_EQ(normalOf(v), (Vec3{0, v.position[1] > 0 ? 1.0f : -1.0f, 0}));
        }
    }
}

TEST(ShapeMeshes, TriangleFacingAndFaceFan) {
    Mesh mesh;
    addFace(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 0, -1}, kWhite);
    ASSERT_EQ(mesh.indices.size(), 6u);
    // Counter-clockwise seen from +Z, so both triangles are turned round to face -Z.
    EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 2, 1, 0, 3, 2}));
    addTriangleFacing(mesh, 0, 1, 2, {0, 0, 1});
    EXPECT_EQ(std::vector<std::uint32_t>(mesh.indices.end() - 3, mesh.indices.end()),
              (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST(ShapeMeshes, ClothingAtlasRectangles) {
    const float W = 585, H = 559;
    EXPECT_EQ(torsoUvRects()[0], (UvRect{232 / W, 75 / H, 358 / W, 201 / H}));
    EXPECT_EQ(torsoUvRects()[4], (UvRect{232 / W, 9 / H, 358 / W, 71 / H}));
    EXPECT_EQ(rightLimbUvRects()[5], (UvRect{218 / W, 486 / H, 280 / W, 548 / H}));
    EXPECT_EQ(leftLimbUvRects()[3], (UvRect{507 / W, 356 / H, 569 / W, 482 / H}));
}

TEST(ShapeMeshes, EdgeSamples) {
    EXPECT_EQ(edgeSamples(2, 0), (std::vector<float>{0, 1}));
    const std::vector<float> s = edgeSamples(1, 0.14f);
    ASSERT_EQ(s.size(), 12u);
    EXPECT_EQ(s.front(), 0.0f);
    EXPECT_EQ(s.back(), 1.0f);
    EXPECT_NEAR(s[5], 0.14f, 1e-7f);
    EXPECT_NEAR(s[6], 0.86f, 1e-7f);
    for (std::size_t i = 1; i < s.size(); ++i) EXPECT_LT(s[i - 1], s[i]);
}

TEST(ShapeMeshes, BodyPartWithoutRoundingIsAPlainBox) {
    const Mesh mesh = makeBodyPartMesh({1, 2, 1}, 0, torsoUvRects(), kWhite);
    const Vec3 faceNormals[6] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        EXPECT_EQ(normalOf(mesh.vertices[i]), faceNormals[i / 4]) << i;
    }
}

TEST(ShapeMeshes, BodyPartRadiusIsClampedInsideTheBox) {
    // Radius 5 on 1 × 2 × 1 becomes 0.4995: the corner vertex lies on a sphere of that radius around
    // the inner box corner (0.0005, 0.5005, -0.0005).
    const Mesh mesh = makeBodyPartMesh({1, 2, 1}, 5, torsoUvRects(), kWhite);
    const float r = 0.4995f, d = r / std::sqrt(3.0f);
    const Vec3 corner = positionOf(mesh.vertices[0]);
    EXPECT_NEAR(corner.x, 0.0005f + d, 1e-5f);
    EXPECT_NEAR(corner.y, 0.5005f + d, 1e-5f);
    EXPECT_NEAR(corner.z, -0.0005f - d, 1e-5f);
    for (const Vertex& v : mesh.vertices) {
        EXPECT_LE(std::fabs(v.position[0]), 0.5f + 1e-6f);
        EXPECT_LE(std::fabs(v.position[1]), 1.0f + 1e-6f);
    }
}

TEST(ShapeMeshes, TorsoFrontCornerIsTheFiguresRightShoulder) {
    const Mesh mesh = makeBodyPartMesh({2, 2, 1}, 0.14f, torsoUvRects(), kWhite);
    const Vertex& v = mesh.vertices[0];  // front face, s = 0, t = 0
    EXPECT_FLOAT_EQ(v.uv[0], 232.0f / 585);
    EXPECT_FLOAT_EQ(v.uv[1], 75.0f / 559);
    EXPECT_GT(v.position[0], 0.9f);   // +X: the figure's right
    EXPECT_GT(v.position[1], 0.9f);   // the top
    EXPECT_LT(v.position[2], -0.4f);  // the front
    // The opposite corner of the front face: bottom of the -X side, bottom right of the rectangle.
    const Vertex& last = mesh.vertices[143];
    EXPECT_FLOAT_EQ(last.uv[0], 358.0f / 585);
    EXPECT_FLOAT_EQ(last.uv[1], 201.0f / 559);
    EXPECT_LT(last.position[0], -0.9f);
    EXPECT_LT(last.position[1], -0.9f);
}

TEST(ShapeMeshes, HeadCarriesTheFaceOnItsFrontOnly) {
    const UvRect face{0.2f, 0.1f, 0.6f, 0.9f};
    const float width = 1.25f, height = 1.15f;
    const Mesh mesh = makeHeadMesh(width, height, 0.22f, face, kWhite);
    for (const Vertex& v : mesh.vertices) {
        if (v.position[2] > 0.0001f) {
            EXPECT_EQ(v.uv[0], -3.0f);
            EXPECT_EQ(v.uv[1], -3.0f);
        } else {
            EXPECT_GE(v.uv[0], face.u0 - 1e-6f);
            EXPECT_LE(v.uv[0], face.u1 + 1e-6f);
            EXPECT_GE(v.uv[1], face.v0 - 1e-6f);
            EXPECT_LE(v.uv[1], face.v1 + 1e-6f);
        }
    }
    // The front's middle column (φ = 0) maps to the middle of the rectangle across; the two ends of the
    // flat side, at heights ±(height / 2 - radius), sit symmetrically about its middle down.
    const Vertex& upper = mesh.vertices[49 * 7];
    const Vertex& lower = mesh.vertices[49 * 8];
    EXPECT_NEAR(upper.position[1], -lower.position[1], 1e-6f);
    EXPECT_EQ(upper.position[0], 0.0f);
    EXPECT_LT(upper.position[2], -0.6f);
    EXPECT_FLOAT_EQ(upper.uv[0], 0.4f);
    EXPECT_FLOAT_EQ((upper.uv[1] + lower.uv[1]) / 2, 0.5f);
    EXPECT_LT(upper.uv[1], lower.uv[1]);  // the picture's top is up
}

}  // namespace
}  // namespace orvane
