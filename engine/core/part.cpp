/*
 * Normalises writes to a part's properties and describes Part, Model and Folder to the reflection
 * layer. A write through a descriptor row lands in the same public setter that engine code calls,
 * so the size and transparency limits hold on both paths. Shape and material are stored as numbers
 * but cross the reflection boundary as names: the by-name setters look the name up and hand the
 * index to the numeric setter, and the getters map the number back.
 */
#include "engine/core/part.h"

#include <fmt/format.h>

#include "engine/core/reflection.h"
#include "engine/core/setters.h"

namespace orvane {

std::optional<PartShape> parsePartShape(std::string_view name) {
    // The cast holds because partShapeNames lists the names in enumerator order: "wedge" matches
    // index 3, which is PartShape::Wedge. Reordering one without the other would silently swap
    // shapes.
    if (auto index = matchName(partShapeNames, name)) return static_cast<PartShape>(*index);
    return std::nullopt;
}

std::string_view partShapeName(PartShape shape) { return nameAt(partShapeNames, static_cast<std::int32_t>(shape)); }

std::optional<int> parseMaterial(std::string_view name) {
    if (auto index = matchName(materialNames, name)) return static_cast<int>(*index);
    return std::nullopt;
}

// ---- Part ----

Part::Part() : Instance("Part") {}
Part::~Part() = default;

const ClassDescriptor& Part::staticDescriptor() {
    // Built on the first call, which also builds Instance's descriptor through the base link, so
    // nothing depends on the order in which source files are initialised. The row names repeat the
    // strings the setters below pass to setField; rename both together.
    static const ClassDescriptor descriptor{
        .name = "Part",
        .base = &Instance::staticDescriptor(),
        .factory = &instanceFactory<Part>,
        .properties =
            {
                makeProperty<&Part::position, &Part::setPosition>("Position"),
                makeProperty<&Part::orientation, &Part::setOrientation>("Orientation"),
                makeProperty<&Part::size, &Part::setSize>("Size"),
                makeProperty<&Part::color, &Part::setColor>("Color"),
                makeProperty<&Part::anchored, &Part::setAnchored>("Anchored"),
                makeProperty<&Part::canCollide, &Part::setCanCollide>("CanCollide"),
                makeProperty<&Part::transparency, &Part::setTransparency>("Transparency"),
                makeProperty<&Part::castShadow, &Part::setCastShadow>("CastShadow"),
                withOptions(makeProperty<&Part::shapeName, &Part::setShapeByName>("Shape"), partShapeNames),
                withOptions(makeProperty<&Part::materialName, &Part::setMaterialByName>("Material"), materialNames),
            },
    };
    return descriptor;
}
const ClassDescriptor& Part::classDescriptor() const { return staticDescriptor(); }

std::string_view Part::materialName() const { return nameAt(materialNames, material_); }

void Part::setPosition(Vec3 position) { setField(position_, position, "Position"); }
void Part::setOrientation(Vec3 orientation) { setField(orientation_, orientation, "Orientation"); }

void Part::setSize(Vec3 size) {
    // Applied per component before the value is stored, so a size of (0, 3, 0.01) is kept as
    // (0.05, 3, 0.05).
    const auto raise = [](float c) { return kMinSize > c ? kMinSize : c; };
    setField(size_, Vec3{raise(size.x), raise(size.y), raise(size.z)}, "Size");
}

void Part::setColor(Color color) { setField(color_, color, "Color"); }
void Part::setAnchored(bool anchored) { setField(anchored_, anchored, "Anchored"); }
void Part::setCanCollide(bool canCollide) { setField(canCollide_, canCollide, "CanCollide"); }
void Part::setTransparency(double transparency) {
    setField(transparency_, clampNumber(transparency, 0, 1), "Transparency");
}
void Part::setCastShadow(bool castShadow) { setField(castShadow_, castShadow, "CastShadow"); }
void Part::setShape(PartShape shape) { setField(shape_, shape, "Shape"); }
// The mask makes 260 become 4, WoodPlanks. Values from 20 to 255 are stored unchanged although
// they have no entry in materialNames, so code indexing a table by material() has to check the
// range itself.
void Part::setMaterial(int index) { setField(material_, static_cast<std::uint8_t>(index & 0xff), "Material"); }

std::string Part::setShapeByName(std::string_view name) {
    const std::optional<PartShape> shape = parsePartShape(name);
    // Returning before setShape is what leaves the old shape in place. The text spells out the
    // shape names by hand, so a new entry in partShapeNames has to be added here as well.
    if (!shape) return "Shape must be Block, Ball, Cylinder or Wedge";
    setShape(*shape);
    return {};
}

std::string Part::setMaterialByName(std::string_view name) {
    const std::optional<int> index = parseMaterial(name);
    if (!index) return fmt::format("{} is not a material", name);
    setMaterial(*index);
    return {};
}

// ---- Model and Folder ----

Model::Model() : Instance("Model") {}
Model::~Model() = default;

const ClassDescriptor& Model::staticDescriptor() {
    // With no rows of its own, a property lookup on a Model goes straight on to Instance's rows.
    static const ClassDescriptor descriptor{
        .name = "Model",
        .base = &Instance::staticDescriptor(),
        .factory = &instanceFactory<Model>,
    };
    return descriptor;
}
const ClassDescriptor& Model::classDescriptor() const { return staticDescriptor(); }

Folder::Folder() : Instance("Folder") {}
Folder::~Folder() = default;

const ClassDescriptor& Folder::staticDescriptor() {
    // Shares only the Instance base with Model, so isA("Model") is false for a folder.
    static const ClassDescriptor descriptor{
        .name = "Folder",
        .base = &Instance::staticDescriptor(),
        .factory = &instanceFactory<Folder>,
    };
    return descriptor;
}
const ClassDescriptor& Folder::classDescriptor() const { return staticDescriptor(); }

}  // namespace orvane
