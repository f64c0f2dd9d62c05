/*
 * Builds indexed triangle meshes for blocks, spheres, cylinders, wedges, rounded body parts and
 * heads, plus the texture rectangles that body parts use. Each maker appends vertices before it
 * joins them by index, because the winding check reads positions back from the mesh. A triangle a,
 * b, c faces outward when the cross product of b - a and c - a does; the block and body part get
 * this from the order of their axes, the other shapes from addTriangleFacing. The sphere, cylinder
 * and wedge fit a unit cube centred on the origin, while the block, body part and head take their
 * dimensions as arguments.
 */
#include "render/meshes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvane {

namespace {

constexpr double kPi = std::numbers::pi;

Vec3 position(const Mesh& mesh, std::uint32_t i) {
    const auto& p = mesh.vertices[i].position;
    return {p[0], p[1], p[2]};
}

Vec3 normalOf(const Mesh& mesh, std::uint32_t i) {
    const auto& n = mesh.vertices[i].normal;
    return {n[0], n[1], n[2]};
}

// Returns the new vertex's index, which stays valid when later additions make the vector
// reallocate. Shapes without a texture layout leave u and v at 0.
std::uint32_t addVertex(Mesh& mesh, Vec3 p, Vec3 n, const Color& colour, float u = 0, float v = 0) {
    Vertex vertex;
    vertex.position[0] = p.x;
    vertex.position[1] = p.y;
    vertex.position[2] = p.z;
    vertex.normal[0] = n.x;
    vertex.normal[1] = n.y;
    vertex.normal[2] = n.z;
    vertex.color[0] = colour.r;
    vertex.color[1] = colour.g;
    vertex.color[2] = colour.b;
    vertex.color[3] = colour.a;
    vertex.uv[0] = u;
    vertex.uv[1] = v;
    mesh.vertices.push_back(vertex);
    return static_cast<std::uint32_t>(mesh.vertices.size() - 1);
}

void addTriangle(Mesh& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    mesh.indices.push_back(a);
    mesh.indices.push_back(b);
    mesh.indices.push_back(c);
}

Vec3 mul(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
Vec3 absolute(Vec3 a) { return {std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)}; }

// Each entry is x, y, width, height in template pixels. The order must match the faces table in
// makeBodyPartMesh, which pairs the two by index: -z, +z, -x, +x, +y, -y.
BodyUvRects uvTable(const std::array<std::array<int, 4>, 6>& pixels) {
    BodyUvRects rects;
    for (std::size_t i = 0; i < 6; ++i) {
        rects[i] = clothingUvRect(pixels[i][0], pixels[i][1], pixels[i][2], pixels[i][3]);
    }
    return rects;
}

}  // namespace

// The rectangle is pulled in by one pixel on every side, so bilinear filtering at a face's edge
// still blends pixels of its own region. For x = 231 and w = 128 the region covers pixels 231 to
// 358, and u runs from 232 / W to 358 / W.
UvRect clothingUvRect(int x, int y, int w, int h) {
    const auto W = static_cast<float>(kClothingTemplateWidth);
    const auto H = static_cast<float>(kClothingTemplateHeight);
    return {static_cast<float>(x + 1) / W, static_cast<float>(y + 1) / H, static_cast<float>(x + w - 1) / W,
            static_cast<float>(y + h - 1) / H};
}

// Built on the first call and kept for the life of the program, so the reference can be held. The
// static initialisation is thread-safe.
const BodyUvRects& torsoUvRects() {
    static const BodyUvRects rects = uvTable({{{231, 74, 128, 128},
                                               {427, 74, 128, 128},
                                               {361, 74, 64, 128},
                                               {165, 74, 64, 128},
                                               {231, 8, 128, 64},
                                               {231, 204, 128, 64}}});
    return rects;
}

const BodyUvRects& rightLimbUvRects() {
    static const BodyUvRects rects = uvTable({{{217, 355, 64, 128},
                                               {85, 355, 64, 128},
                                               {19, 355, 64, 128},
                                               {151, 355, 64, 128},
                                               {217, 289, 64, 64},
                                               {217, 485, 64, 64}}});
    return rects;
}

// Same sizes and rows as the right limb; only the x positions differ.
const BodyUvRects& leftLimbUvRects() {
    static const BodyUvRects rects = uvTable({{{308, 355, 64, 128},
                                               {440, 355, 64, 128},
                                               {374, 355, 64, 128},
                                               {506, 355, 64, 128},
                                               {308, 289, 64, 64},
                                               {308, 485, 64, 64}}});
    return rects;
}

// Lets callers list corners in either order: b and c are swapped when the triangle's normal points
// against direction. A zero dot product, as for a triangle without area, keeps the given order.
// All three vertices must already be in the mesh.
void addTriangleFacing(Mesh& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c, Vec3 direction) {
    const Vec3 pa = position(mesh, a);
    const Vec3 n = cross(position(mesh, b) - pa, position(mesh, c) - pa);
    if (dot(n, direction) < 0) {
        addTriangle(mesh, a, c, b);
    } else {
        addTriangle(mesh, a, b, c);
    }
}

// Splits the polygon into a fan around its first corner, so the corners must go round a convex
// outline in order. Four corners give triangles 0, 1, 2 and 0, 2, 3; fewer than three give none.
void addFace(Mesh& mesh, const std::vector<Vec3>& corners, Vec3 normal, const Color& colour) {
    const auto first = static_cast<std::uint32_t>(mesh.vertices.size());
    for (const Vec3& corner : corners) addVertex(mesh, corner, normal, colour);
    const auto count = static_cast<std::uint32_t>(corners.size());
    for (std::uint32_t d = 1; d + 1 < count; ++d) addTriangleFacing(mesh, first, first + d, first + d + 1, normal);
}

// Every face has its own four vertices, since a shared corner could not carry three different flat
// normals; hence 24 vertices and 36 indices.
Mesh makeBlockMesh(Vec3 size, const Color& colour) {
    struct Face {
        Vec3 n, u, v;
    };
    // In each row u cross v equals n. With the corners listed counter-clockwise in u and v, this
    // makes the fixed index order below face outward, so a changed row must keep it.
    static constexpr Face faces[6] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    static constexpr float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const Vec3 half = size * 0.5f;
    Mesh mesh;
    mesh.vertices.reserve(24);
    mesh.indices.reserve(36);
    for (const Face& face : faces) {
        const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
        for (const auto& st : corners) {
            // The corner is found on a cube reaching from -1 to 1 and then scaled per axis. With
            // size (4, 1, 2), the +x face's first corner (1, -1, -1) becomes (2, -0.5, -1).
            addVertex(mesh, mul(face.n + face.u * st[0] + face.v * st[1], half), face.n, colour);
        }
        addTriangle(mesh, base, base + 1, base + 2);
        addTriangle(mesh, base, base + 2, base + 3);
    }
    return mesh;
}

// A latitude and longitude grid of diameter 1, from the +y pole down to the -y pole. The last
// column repeats the first one's positions, so the index loop can use j + 1 without wrapping.
Mesh makeSphereMesh(const Color& colour) {
    constexpr int rings = 16, segments = 32;
    Mesh mesh;
    mesh.vertices.reserve((rings + 1) * (segments + 1));
    mesh.indices.reserve(rings * segments * 6);
    for (int i = 0; i <= rings; ++i) {
        const double phi = i * kPi / rings;
        for (int j = 0; j <= segments; ++j) {
            const double theta = j * 2 * kPi / segments;
            const Vec3 n{static_cast<float>(std::sin(phi) * std::cos(theta)), static_cast<float>(std::cos(phi)),
                         static_cast<float>(std::sin(phi) * std::sin(theta))};
            addVertex(mesh, n * 0.5f, n, colour);
        }
    }
    constexpr std::uint32_t row = segments + 1;
    for (std::uint32_t i = 0; i < rings; ++i) {
        for (std::uint32_t j = 0; j < segments; ++j) {
            const std::uint32_t a = row * i + j;
            // The normals at two opposite corners of the grid cell add up to a vector pointing out
            // of the sphere, which settles the winding.
            const Vec3 direction = normalOf(mesh, a) + normalOf(mesh, a + row + 1);
            // In the first ring a and a + 1 both lie on the pole, and in the last ring the two
            // lower corners do. The triangle that would have no area is left out there.
            if (i != 0) addTriangleFacing(mesh, a, a + 1, a + row + 1, direction);
            if (i != rings - 1) addTriangleFacing(mesh, a, a + row + 1, a + row, direction);
        }
    }
    return mesh;
}

// The side and the caps have separate vertices because their normals differ along the rim: radial
// on the side, vertical on the caps.
Mesh makeCylinderMesh(const Color& colour) {
    constexpr int segments = 32;
    constexpr std::uint32_t row = segments + 1;
    Mesh mesh;
    mesh.vertices.reserve(2 * row + 2 * (segments + 1));
    mesh.indices.reserve(4 * segments * 3);
    for (const float y : {-0.5f, 0.5f}) {
        for (int j = 0; j <= segments; ++j) {
            const double theta = j * 2 * kPi / segments;
            const auto c = static_cast<float>(std::cos(theta)), s = static_cast<float>(std::sin(theta));
            addVertex(mesh, {0.5f * c, y, 0.5f * s}, {c, 0, s}, colour);
        }
    }
    // The lower side row was added first, so the vertex above j is j + row.
    for (std::uint32_t j = 0; j < segments; ++j) {
        const Vec3 direction = normalOf(mesh, j) + normalOf(mesh, j + 1);
        addTriangleFacing(mesh, j, j + 1, j + row + 1, direction);
        addTriangleFacing(mesh, j, j + row + 1, j + row, direction);
    }
    for (const float y : {-0.5f, 0.5f}) {
        const Vec3 n{0, y > 0 ? 1.0f : -1.0f, 0};
        const std::uint32_t centre = addVertex(mesh, {0, y, 0}, n, colour);
        for (int k = 0; k < segments; ++k) {
            const double theta = k * 2 * kPi / segments;
            addVertex(mesh, {static_cast<float>(0.5 * std::cos(theta)), y, static_cast<float>(0.5 * std::sin(theta))},
                      n, colour);
        }
        for (std::uint32_t k = 0; k < segments; ++k) {
            // The rim has no repeated column here, so the modulo closes the fan: k = 31 joins rim
            // vertex 31 to rim vertex 0.
            addTriangleFacing(mesh, centre, centre + 1 + k, centre + 1 + (k + 1) % segments, n);
        }
    }
    return mesh;
}

// The slope climbs from the bottom edge at -z to the top edge at +z, where the upright face
// stands.
Mesh makeWedgeMesh(const Color& colour) {
    constexpr float h = 0.5f;
    Mesh mesh;
    mesh.vertices.reserve(18);
    mesh.indices.reserve(24);
    addFace(mesh, {{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}}, {0, -1, 0}, colour);
    addFace(mesh, {{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}}, {0, 0, 1}, colour);
    // The slope rises equally in y and z, so its unit normal has components of 1 / sqrt(2), up and
    // towards -z.
    addFace(mesh, {{-h, -h, -h}, {h, -h, -h}, {h, h, h}, {-h, h, h}}, {0, 0.70710677f, -0.70710677f}, colour);
    addFace(mesh, {{-h, -h, -h}, {-h, -h, h}, {-h, h, h}}, {-1, 0, 0}, colour);
    addFace(mesh, {{h, -h, -h}, {h, -h, h}, {h, h, h}}, {1, 0, 0}, colour);
    return mesh;
}

// Positions from 0 to 1 across a face, dense in the rounded margins and with one span over the
// flat middle. The tangents of 45, 36, 27, 18, 9 and 0 degrees make the normal turn in equal steps
// of 9 degrees. With extent 4 and radius 1 the margins are 0 to 0.25 and 0.75 to 1. The extent is
// a divisor and must not be zero.
std::vector<float> edgeSamples(float extent, float radius) {
    std::vector<float> values;
    values.reserve(12);
    for (int i = 0; i <= 5; ++i) {
        values.push_back((1 - static_cast<float>(std::tan((5 - i) * kPi / 20))) * radius / extent);
    }
    for (int i = 5; i >= 0; --i) {
        values.push_back(1 - (1 - static_cast<float>(std::tan((5 - i) * kPi / 20))) * radius / extent);
    }
    std::sort(values.begin(), values.end());
    std::vector<float> kept;
    kept.reserve(values.size());
    for (const float value : values) {
        // Near-equal neighbours would make slivers. A radius of 0 gives six zeros and six ones,
        // which collapse to just 0 and 1.
        if (kept.empty() || std::fabs(value - kept.back()) >= 0.00001f) kept.push_back(value);
    }
    return kept;
}

// Lays a grid on each face of the box and pulls its points onto a box with rounded edges.
// Neighbouring faces meet halfway round the rounding with matching positions and normals, so the
// shading runs on smoothly, but each keeps its own vertices for its own texture rectangle.
Mesh makeBodyPartMesh(Vec3 size, float radius, const BodyUvRects& rects, const Color& colour) {
    struct Face {
        Vec3 n, u, v;
    };
    // u points right and v up as seen from outside, so textures are not mirrored. u cross v equals
    // n in each row, and the index order below depends on that.
    static constexpr Face faces[6] = {
        {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}},
    };
    const Vec3 half = size * 0.5f;
    // Staying just under half the smallest side leaves the inner box a positive size on each axis.
    const float r = std::clamp(radius, 0.0f, 0.999f * std::min({half.x, half.y, half.z}));
    const Vec3 inner{half.x - r, half.y - r, half.z - r};

    Mesh mesh;
    for (std::size_t k = 0; k < 6; ++k) {
        const Face& face = faces[k];
        const UvRect& rect = rects[k];
        // The axes are signed unit vectors, so the dot product with their absolute value picks out
        // one side length: u = (-1, 0, 0) gives size.x.
        const float D = dot(absolute(face.n), size);
        const float U = dot(absolute(face.u), size);
        const float V = dot(absolute(face.v), size);
        const std::vector<float> us = edgeSamples(U, r);
        const std::vector<float> vs = edgeSamples(V, r);
        const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
        for (const float t : vs) {
            for (const float s : us) {
                // t grows downwards, like the rows of the texture, hence 0.5 - t against s - 0.5.
                const Vec3 P = face.n * (D / 2) + face.u * (U * (s - 0.5f)) + face.v * (V * (0.5f - t));
                // Q is the nearest point of the inner box, and the surface lies r away from it
                // towards P. With size (2, 2, 1) and r = 0.25, the -z face at s = 0, t = 0.125 has
                // P = (1, 0.75, -0.5) and Q = (0.75, 0.75, -0.25), so the point moves to about
                // (0.927, 0.75, -0.427) with a normal halfway between +x and -z.
                const Vec3 Q{std::clamp(P.x, -inner.x, inner.x), std::clamp(P.y, -inner.y, inner.y),
                             std::clamp(P.z, -inner.z, inner.z)};
                const Vec3 w = P - Q;
                const float wl = length(w);
                Vec3 normal = face.n, point = P;
                // With a radius of 0 P and Q coincide and there is no direction to normalise, so
                // the flat face's normal and point stay.
                if (wl > 0.000001f) {
                    normal = w * (1 / wl);
                    point = Q + normal * r;
                }
                addVertex(mesh, point, normal, colour, rect.u0 + (rect.u1 - rect.u0) * s,
                          rect.v0 + (rect.v1 - rect.v0) * t);
            }
        }
        const auto columns = static_cast<std::uint32_t>(us.size());
        const auto rows = static_cast<std::uint32_t>(vs.size());
        for (std::uint32_t i = 0; i + 1 < rows; ++i) {
            for (std::uint32_t j = 0; j + 1 < columns; ++j) {
                const std::uint32_t a = base + i * columns + j, b = a + 1, c = a + columns, d = c + 1;
                addTriangle(mesh, a, d, b);
                addTriangle(mesh, a, c, d);
            }
        }
    }
    return mesh;
}

// Turns a rounded outline around the y axis. The outline runs from the top centre over the upper
// rounding, down the straight side and round the lower rounding to the bottom centre, 16 points in
// all.
Mesh makeHeadMesh(float width, float height, float radius, const UvRect& face, const Color& colour) {
    const float a = width / 2, b = height / 2;
    // The limit keeps both the flat caps and the straight side from shrinking to nothing.
    const float l = std::clamp(radius, 0.0f, 0.999f * std::min(a, b));

    struct ProfilePoint {
        float r, y, nr, ny;
    };
    std::vector<ProfilePoint> profile;
    profile.reserve(16);
    profile.push_back({0, b, 0, 1});
    for (int i = 0; i <= 6; ++i) {
        // Goes from 90 degrees, at the edge of the flat top, to 0 at the side, around a centre at
        // (a - l, b - l). The lower loop continues from 0 to -90 around the mirrored centre.
        const double theta = (1 - i / 6.0) * kPi / 2;
        const auto c = static_cast<float>(std::cos(theta)), s = static_cast<float>(std::sin(theta));
        profile.push_back({a - l + l * c, b - l + l * s, c, s});
    }
    for (int j = 0; j <= 6; ++j) {
        const double theta = -j * (kPi / 2) / 6;
        const auto c = static_cast<float>(std::cos(theta)), s = static_cast<float>(std::sin(theta));
        profile.push_back({a - l + l * c, l - b + l * s, c, s});
    }
    profile.push_back({0, -b, 0, -1});

    constexpr int segments = 48;
    constexpr std::uint32_t row = segments + 1;
    Mesh mesh;
    mesh.vertices.reserve(profile.size() * row);
    mesh.indices.reserve((profile.size() - 1) * segments * 6);
    for (const ProfilePoint& p : profile) {
        for (int k = 0; k <= segments; ++k) {
            const double phi = k * 2 * kPi / segments;
            const auto sp = static_cast<float>(std::sin(phi)), cp = static_cast<float>(std::cos(phi));
            // Column 0 and its repeat, column 48, lie on -z, in the middle of the face picture.
            // Both get the same texture coordinates there, so the join does not show.
            const Vec3 pos{p.r * sp, p.y, -p.r * cp};
            const Vec3 normal{p.nr * sp, p.ny, -p.nr * cp};
            // Vertices on the +z half keep (-3, -3), well outside the 0 to 1 range of a texture.
            float u = -3, v = -3;
            // The small tolerance counts the columns at a quarter and three quarters of a turn as
            // front, although rounding can put their z slightly above 0.
            if (pos.z <= 0.0001f) {
                u = face.u0 + (0.5f - pos.x / width) * (face.u1 - face.u0);
                v = face.v0 + (0.5f - pos.y / height) * (face.v1 - face.v0);
            }
            addVertex(mesh, pos, normal, colour, u, v);
        }
    }
    // The three vertex normals added together point outward on the caps, the roundings and the
    // side alike. Triangles that collapse at the two centre points have no area and pass through
    // in the given order.
    const auto facing = [&mesh](std::uint32_t x, std::uint32_t y, std::uint32_t z) {
        addTriangleFacing(mesh, x, y, z, normalOf(mesh, x) + normalOf(mesh, y) + normalOf(mesh, z));
    };
    for (std::uint32_t p = 0; p + 1 < profile.size(); ++p) {
        for (std::uint32_t k = 0; k < segments; ++k) {
            const std::uint32_t c = row * p + k;
            facing(c, c + 1, c + row + 1);
            facing(c, c + row + 1, c + row);
        }
    }
    return mesh;
}

}  // namespace orvane
