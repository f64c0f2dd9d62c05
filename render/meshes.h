#pragma once
// The eight meshes every part, accessory part and body part is drawn with: four unit shapes that a
// world matrix stretches to a part's size, and the rounded body parts with their clothing and face
// texture coordinates. Pure functions; every vertex gets the colour argument.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/value.h"
#include "render/renderer.h"

namespace orvane {

// A rectangle of texture coordinates: left, top, right, bottom.
struct UvRect {
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    bool operator==(const UvRect&) const = default;
};

// Shirts and pants are pictures laid out on a 585 × 559 pixel template. A template rectangle
// (x, y, w, h) in pixels, y down, maps to the uv rectangle one pixel inside each of its edges, so that
// filtering does not bleed into the neighbouring region.
inline constexpr int kClothingTemplateWidth = 585;
inline constexpr int kClothingTemplateHeight = 559;
UvRect clothingUvRect(int x, int y, int w, int h);

// The clothing-atlas rectangles of the body meshes, in their face order: front, back, -X side,
// +X side, top, bottom. The right limb serves the right arm and leg, the left limb the left ones.
using BodyUvRects = std::array<UvRect, 6>;
const BodyUvRects& torsoUvRects();
const BodyUvRects& rightLimbUvRects();
const BodyUvRects& leftLimbUvRects();

// Appends the triangle (a, b, c), or (a, c, b) when that one would face away from direction.
void addTriangleFacing(Mesh& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c, Vec3 direction);
// Appends one vertex per corner (the face normal, the colour, uv 0) and fans the polygon so that every
// triangle faces the normal.
void addFace(Mesh& mesh, const std::vector<Vec3>& corners, Vec3 normal, const Color& colour);

// Box of the given size centred on the origin: 24 vertices, 12 triangles.
Mesh makeBlockMesh(Vec3 size, const Color& colour);
// Sphere of radius 0.5: 561 vertices, 960 triangles.
Mesh makeSphereMesh(const Color& colour);
// Cylinder of radius 0.5 along Y from -0.5 to 0.5, with flat caps: 132 vertices, 128 triangles.
Mesh makeCylinderMesh(const Color& colour);
// Unit wedge, full height at its back (+Z), an edge at the bottom of its front (-Z).
Mesh makeWedgeMesh(const Color& colour);

// Where the vertex rows and columns of a rounded face fall, as fractions 0..1 of the face's extent:
// crowded in the rounded bands at both ends, one span across the flat middle; 0 and 1 for radius 0.
std::vector<float> edgeSamples(float extent, float radius);
// A box with rounded edges and corners, each face carrying its clothing-atlas rectangle.
Mesh makeBodyPartMesh(Vec3 size, float radius, const BodyUvRects& rects, const Color& colour);
// A rounded upright cylinder (a solid of revolution about Y) with the face picture projected along Z
// onto its front half; the back half gets uv (-3, -3), outside the picture.
Mesh makeHeadMesh(float width, float height, float radius, const UvRect& face, const Color& colour);

}  // namespace orvane
