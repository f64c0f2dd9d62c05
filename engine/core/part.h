#pragma once
// Parts (boxes, balls, cylinders and wedges with a place, orientation, size, colour and material)
// and the two plain containers, Model and Folder.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/instance.h"

namespace orvane {

enum class PartShape : std::int32_t {
    Block = 0,
    Ball = 1,
    Cylinder = 2,
    Wedge = 3,
};

inline constexpr std::array<std::string_view, 4> partShapeNames = {"Block", "Ball", "Cylinder", "Wedge"};

// The surface materials; a Part keeps one as an 8-bit index into materialNames. The order is
// fixed: the renderer's per-material tables are indexed by it.
enum class Material : std::uint8_t {
    Plastic = 0,
    Neon,
    Glass,
    Wood,
    WoodPlanks,
    Slate,
    Concrete,
    Cobblestone,
    Brick,
    Granite,
    Marble,
    Pebble,
    Sand,
    Grass,
    Fabric,
    Metal,
    CorrodedMetal,
    DiamondPlate,
    Foil,
    Ice,
};

inline constexpr std::array<std::string_view, 20> materialNames = {
    "Plastic", "Neon",   "Glass", "Wood",   "WoodPlanks", "Slate", "Concrete",      "Cobblestone",  "Brick", "Granite",
    "Marble",  "Pebble", "Sand",  "Grass",  "Fabric",     "Metal", "CorrodedMetal", "DiamondPlate", "Foil",  "Ice",
};

// Name lookups ignore ASCII letter case and trim nothing.
std::optional<PartShape> parsePartShape(std::string_view name);
// "Block" for a value outside the table.
std::string_view partShapeName(PartShape shape);
std::optional<int> parseMaterial(std::string_view name);

class Part final : public Instance {
public:
    static constexpr float kMinSize = 0.05f;

    Part();
    ~Part() override;
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;

    Vec3 position() const { return position_; }
    Vec3 orientation() const { return orientation_; }  // Euler degrees, R = Ry·Rx·Rz
    Vec3 size() const { return size_; }
    const Color& color() const { return color_; }
    bool anchored() const { return anchored_; }
    bool canCollide() const { return canCollide_; }
    double transparency() const { return transparency_; }
    bool castShadow() const { return castShadow_; }
    PartShape shape() const { return shape_; }
    std::uint8_t material() const { return material_; }
    std::string_view shapeName() const { return partShapeName(shape_); }
    // "Plastic" for an index of 20 or more.
    std::string_view materialName() const;

    void setPosition(Vec3 position);
    void setOrientation(Vec3 orientation);
    // Each component is raised to at least kMinSize.
    void setSize(Vec3 size);
    void setColor(Color color);
    void setAnchored(bool anchored);
    void setCanCollide(bool canCollide);
    // Clamped to [0, 1].
    void setTransparency(double transparency);
    void setCastShadow(bool castShadow);
    // No range check.
    void setShape(PartShape shape);
    // Keeps the low 8 bits; no range check.
    void setMaterial(int index);
    // Each returns an error text, empty on success; a refused name changes nothing.
    std::string setShapeByName(std::string_view name);
    std::string setMaterialByName(std::string_view name);

private:
    Vec3 position_;
    Vec3 orientation_;
    Vec3 size_{4, 1, 2};
    Color color_{0.64f, 0.64f, 0.65f, 1};
    double transparency_ = 0;
    PartShape shape_ = PartShape::Block;
    std::uint8_t material_ = 0;
    bool anchored_ = false;
    bool canCollide_ = true;
    bool castShadow_ = true;
};

class Model final : public Instance {
public:
    Model();
    ~Model() override;
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;
};

class Folder final : public Instance {
public:
    Folder();
    ~Folder() override;
    static const ClassDescriptor& staticDescriptor();
    const ClassDescriptor& classDescriptor() const override;
};

}  // namespace orvane
