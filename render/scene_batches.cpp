/*
 * Turns queued mesh items into instance data and batches for opaque, transparent and shadow
 * drawing. planScene culls the items, gathers opaque ones into groups of equal mesh, layers and
 * passes, sorts the groups so that neighbours merge into batches, and then writes instances into
 * the slots laid out for them. Transparent items are ordered far to near instead, and their shadow
 * casters are stored a second time at the end. The plan's vectors double as scratch space and keep
 * their capacity between calls. planProblem and meshProblem check finished data and return a text,
 * empty when they find nothing.
 */
#include "render/scene_batches.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "render/renderer_rules.h"

namespace orvane {

namespace {

// Bits, so an item in both passes has 3; groups are told apart by the whole value.
constexpr std::uint8_t kMainPass = 1, kShadowPass = 2;

bool sameLayers(PictureLayers a, PictureLayers b) { return a.layer0 == b.layer0 && a.layer1 == b.layer1; }

bool sameGroup(const ScenePlan::Group& g, std::uint32_t mesh, PictureLayers layers, std::uint8_t passes) {
    return g.mesh == mesh && g.passes == passes && sameLayers(g.layers, layers);
}

std::uint64_t groupHash(std::uint32_t mesh, PictureLayers layers, std::uint8_t passes) {
    std::uint64_t h = mesh * 0x9E3779B97F4A7C15ull;
    h ^= (static_cast<std::uint64_t>(layers.layer0) << 32 | layers.layer1) * 0xC2B2AE3D27D4EB4Full;
    h ^= passes * 0x165667B19E3779F9ull;
    // The table index uses only the low bits, so the high ones are folded into them.
    return h ^ (h >> 29);
}

// The group of an opaque item, made when it is the first of its kind.
std::uint32_t findGroup(ScenePlan& plan, const MeshItem& item, std::uint8_t passes) {
    // The mask stands in for a remainder, so the table size must be a power of two: planScene
    // starts it at 64 and growth doubles it. The probe below ends because free slots remain.
    const std::size_t mask = plan.groupTable.size() - 1;
    std::size_t slot = groupHash(item.mesh, item.layers, passes) & mask;
    for (;; slot = (slot + 1) & mask) {
        const std::int32_t index = plan.groupTable[slot];
        if (index < 0) break;
        if (sameGroup(plan.groups[static_cast<std::size_t>(index)], item.mesh, item.layers, passes)) {
            return static_cast<std::uint32_t>(index);
        }
    }
    const auto index = static_cast<std::uint32_t>(plan.groups.size());
    plan.groups.push_back({item.mesh, item.layers, passes, 0, 0});
    plan.groupTable[slot] = static_cast<std::int32_t>(index);
    // The 33rd group in 64 slots doubles the table to 128.
    if (plan.groups.size() * 2 > plan.groupTable.size()) {
        // Grown to keep the table at most half full; every group is put in again.
        plan.groupTable.assign(plan.groupTable.size() * 2, -1);
        const std::size_t wider = plan.groupTable.size() - 1;
        // The groups are distinct, so only a free slot is sought here. Their own positions don't
        // move, which keeps indexes already handed out valid.
        for (std::size_t i = 0; i < plan.groups.size(); ++i) {
            const ScenePlan::Group& g = plan.groups[i];
            std::size_t s = groupHash(g.mesh, g.layers, g.passes) & wider;
            while (plan.groupTable[s] >= 0) s = (s + 1) & wider;
            plan.groupTable[s] = static_cast<std::int32_t>(i);
        }
    }
    return index;
}

InstanceConstants instanceOf(const MeshItem& item) {
    return instanceConstants(item.world, item.tint, item.layers.layer0 != 0, item.layers.layer1 != 0, item.material);
}

// Adds instances to the last batch of `batches` when they continue it, else starts a batch.
void extend(std::vector<MeshBatch>& batches, std::uint32_t mesh, PictureLayers layers, std::uint32_t first,
            std::uint32_t count) {
    if (!batches.empty()) {
        MeshBatch& last = batches.back();
        // Only adjacent instances can join: a batch with first 4 and count 3 takes on instances
        // that start at 7.
        if (last.mesh == mesh && sameLayers(last.layers, layers) && last.first + last.count == first) {
            last.count += count;
            return;
        }
    }
    batches.push_back({mesh, layers, first, count});
}

// Where casters outside the view go (first), then casters in it, then the rest.
int passRank(std::uint8_t passes) { return passes == kShadowPass ? 0 : passes == (kMainPass | kShadowPass) ? 1 : 2; }

// Which passes draw an item: the main pass when its bounds reach into the view, the shadow pass
// when it casts and its bounds reach into the shadow map's box.
struct Culler {
    const std::vector<MeshBounds>& bounds;
    ViewPlanes view, light;
    bool shadows;

    std::uint8_t passes(const MeshItem& item, bool casts) const {
        const Mat4& w = item.world;
        const MeshBounds* b = item.mesh >= 1 && item.mesh <= bounds.size() ? &bounds[item.mesh - 1] : nullptr;
        const std::uint8_t shadow = casts && shadows ? kShadowPass : 0;
        // Without usable bounds, or with a matrix whose last row is not 0, 0, 0, 1, the sphere
        // can't be placed. The item is then drawn rather than culled by a wrong test.
        if (!b || b->radius < 0 || w[3] != 0 || w[7] != 0 || w[11] != 0 || w[15] != 1) return kMainPass | shadow;
        const Vec3 c = b->centre;
        const Vec3 centre{w[0] * c.x + w[4] * c.y + w[8] * c.z + w[12], w[1] * c.x + w[5] * c.y + w[9] * c.z + w[13],
                          w[2] * c.x + w[6] * c.y + w[10] * c.z + w[14]};
        // Squared lengths of the matrix's three axis columns. Scales of 1, 2 and 3 give 9, so a
        // radius of 0.5 becomes 1.5.
        const float stretch = std::max({w[0] * w[0] + w[1] * w[1] + w[2] * w[2], w[4] * w[4] + w[5] * w[5] + w[6] * w[6],
                                        w[8] * w[8] + w[9] * w[9] + w[10] * w[10]});
        const float radius = b->radius * std::sqrt(stretch);
        std::uint8_t passes = sphereInView(view, centre, radius) ? kMainPass : 0;
        // Tested apart from the view, because an item off screen can still throw a shadow into it.
        if (shadow && sphereInView(light, centre, radius)) passes |= kShadowPass;
        return passes;
    }
};

}  // namespace

MeshBounds meshBounds(const Mesh& mesh) {
    if (mesh.vertices.empty()) return {};
    Vec3 low{mesh.vertices[0].position[0], mesh.vertices[0].position[1], mesh.vertices[0].position[2]}, high = low;
    for (const Vertex& v : mesh.vertices) {
        low = {std::min(low.x, v.position[0]), std::min(low.y, v.position[1]), std::min(low.z, v.position[2])};
        high = {std::max(high.x, v.position[0]), std::max(high.y, v.position[1]), std::max(high.z, v.position[2])};
    }
    MeshBounds b;
    // The centre is the box's, but the radius reaches to the farthest vertex and not to the box's
    // corner: a sphere mesh of radius 0.5 gets about 0.5 instead of 0.87.
    b.centre = {(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
    float most = 0;
    for (const Vertex& v : mesh.vertices) {
        const Vec3 d{v.position[0] - b.centre.x, v.position[1] - b.centre.y, v.position[2] - b.centre.z};
        most = std::max(most, dot(d, d));
    }
    // A little over, so rounding never leaves out a vertex on the sphere.
    b.radius = std::sqrt(most) * 1.001f + 1e-4f;
    // One sum tests all three coordinates, since an infinite or NaN one makes it not finite.
    if (!std::isfinite(b.radius) || !std::isfinite(b.centre.x + b.centre.y + b.centre.z)) return {};
    return b;
}

// With clampedDepth the near plane is left out, so a caster between the light and the shadow box's
// near side is kept.
ViewPlanes viewPlanes(const Mat4& m, bool clampedDepth) {
    // Clip space: -w <= x, y <= w and 0 <= z <= w; a plane is a sum of rows of the matrix.
    auto row = [&m](int r) { return std::array<float, 4>{m[r], m[4 + r], m[8 + r], m[12 + r]}; };
    const auto x = row(0), y = row(1), z = row(2), w = row(3);
    ViewPlanes out;
    int count = 0;
    auto add = [&out, &count](const std::array<float, 4>& a, const std::array<float, 4>& b, float sign) {
        float p[4];
        // -w <= x becomes w + x >= 0, so the sum of the two rows holds the plane's coefficients.
        for (int i = 0; i < 4; ++i) p[i] = a[i] + sign * b[i];
        const float n = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        if (!(n > 0) || !std::isfinite(n) || !std::isfinite(p[3] / n)) return;  // no plane: nothing is outside it
        // Dividing by the normal's length makes the plane's value a distance, which sphereInView
        // can compare with a radius.
        for (int i = 0; i < 4; ++i) out.planes[count][i] = p[i] / n;
        ++count;
    };
    // The near plane first: what is behind the camera fails there at once.
    if (!clampedDepth) add(z, z, 0);
    add(w, x, 1);
    add(w, x, -1);
    add(w, y, 1);
    add(w, y, -1);
    add(w, z, -1);
    return out;
}

bool sphereInView(const ViewPlanes& view, Vec3 centre, float radius) {
    for (const auto& p : view.planes) {
        // A sphere is out only when it lies wholly behind one plane. One outside near a corner may
        // pass, which costs a draw but loses nothing visible. The negated form also rejects a NaN
        // centre.
        if (!(p[0] * centre.x + p[1] * centre.y + p[2] * centre.z + p[3] >= -radius)) return false;
    }
    return true;
}

// Reorders transparent in place and overwrites the plan. The instances vector only grows, so
// entries from instanceCount on are leftovers and must not be drawn.
void planScene(const std::vector<MeshItem>& opaque, std::vector<MeshItem>& transparent,
               const std::vector<MeshBounds>& bounds, const SceneView& view, ScenePlan& plan) {
    plan.opaque.clear();
    plan.transparent.clear();
    plan.shadow.clear();
    plan.groups.clear();
    plan.order.clear();
    if (plan.groupTable.empty()) plan.groupTable.resize(64);
    std::fill(plan.groupTable.begin(), plan.groupTable.end(), -1);
    const Culler culler{bounds, viewPlanes(view.viewProjection, false),
                        view.shadows ? viewPlanes(view.lightViewProjection, true) : ViewPlanes{}, view.shadows};

    // Opaque items: each one's group, counted; items no pass draws have none.
    constexpr std::uint32_t kNone = ~0u;
    plan.groupOf.resize(opaque.size());
    std::uint32_t last = kNone;
    for (std::size_t i = 0; i < opaque.size(); ++i) {
        const MeshItem& item = opaque[i];
        const std::uint8_t passes = culler.passes(item, item.castShadow);
        if (passes == 0) {
            plan.groupOf[i] = kNone;
            continue;
        }
        // Neighbours in the queue often share a group: checked before the table.
        if (last == kNone || !sameGroup(plan.groups[last], item.mesh, item.layers, passes)) {
            last = findGroup(plan, item, passes);
        }
        plan.groupOf[i] = last;
        ++plan.groups[last].count;
    }
    // Indexes are sorted and not the groups themselves, because groupOf refers to groups by
    // position.
    for (std::uint32_t g = 0; g < plan.groups.size(); ++g) plan.order.push_back(g);
    std::sort(plan.order.begin(), plan.order.end(), [&plan](std::uint32_t a, std::uint32_t b) {
        const ScenePlan::Group& x = plan.groups[a];
        const ScenePlan::Group& y = plan.groups[b];
        // The rank puts casters in view between the two other kinds, so both passes can share
        // their instances. With 2, 3 and 4 items of ranks 0, 1 and 2, the shadow batch covers
        // instances 0 to 4 and the opaque batch 2 to 8.
        return std::tuple(x.mesh, x.layers.layer0, x.layers.layer1, passRank(x.passes)) <
               std::tuple(y.mesh, y.layers.layer0, y.layers.layer1, passRank(y.passes));
    });

    // Where each group's instances start, its batches, and how many instances there are in all.
    std::uint32_t next = 0;
    for (std::uint32_t g : plan.order) {
        ScenePlan::Group& group = plan.groups[g];
        // Serves as the write position later: groups of 3 and 2 items start at 0 and 3, and each
        // placed instance moves its group's value on by one.
        group.next = next;
        if (group.passes & kMainPass) extend(plan.opaque, group.mesh, group.layers, next, group.count);
        // The empty layers let casters that differ only in pictures share a batch when their
        // instances are adjacent.
        if (group.passes & kShadowPass) extend(plan.shadow, group.mesh, {}, next, group.count);
        next += group.count;
    }
    // Stable, so items at equal distance keep their queue order.
    std::stable_sort(transparent.begin(), transparent.end(),
                     [](const MeshItem& a, const MeshItem& b) { return a.distanceSquared > b.distanceSquared; });
    plan.passesOf.resize(transparent.size());
    std::uint32_t drawn = 0, casters = 0;
    for (std::size_t i = 0; i < transparent.size(); ++i) {
        const MeshItem& item = transparent[i];
        const std::uint8_t passes = culler.passes(item, item.castShadow && item.tint.a > kShadowCasterAlpha);
        plan.passesOf[i] = passes;
        drawn += passes != 0;
        casters += (passes & kShadowPass) != 0;
    }
    // Transparent casters count twice, for their sorted place and for the copy at the end: 10
    // opaque, 4 drawn and 2 casting make 16.
    plan.instanceCount = next + drawn + casters;
    if (plan.instances.size() < plan.instanceCount) plan.instances.resize(plan.instanceCount);

    // The instances: opaque ones placed by group, in queue order within it.
    for (std::size_t i = 0; i < opaque.size(); ++i) {
        if (plan.groupOf[i] != kNone) plan.instances[plan.groups[plan.groupOf[i]].next++] = instanceOf(opaque[i]);
    }
    // Transparent ones far to near; the casters among them are remembered by their instance.
    const std::size_t orderedGroups = plan.order.size();
    std::vector<std::uint32_t>& casterItems = plan.groupOf;  // reused: the opaque items are placed
    casterItems.clear();
    for (std::size_t i = 0; i < transparent.size(); ++i) {
        if (plan.passesOf[i] == 0) continue;
        const MeshItem& item = transparent[i];
        // An item that only casts takes a slot too, as the source of its later copy. The gap it
        // leaves makes the next visible item start a new transparent batch.
        plan.instances[next] = instanceOf(item);
        if (plan.passesOf[i] & kMainPass) extend(plan.transparent, item.mesh, item.layers, next, 1);
        if (plan.passesOf[i] & kShadowPass) {
            // The tail of order holds the caster's instance and casterItems its item, at matching
            // positions; both must be pushed together.
            plan.order.push_back(next);
            casterItems.push_back(static_cast<std::uint32_t>(i));
        }
        ++next;
    }
    // Transparent casters again, by mesh: the shadow map keeps the nearest depth whatever the order.
    std::vector<std::uint32_t> byMesh(casterItems.size());
    // Sorting positions leaves the two lists untouched and so keeps their entries paired.
    for (std::uint32_t k = 0; k < byMesh.size(); ++k) byMesh[k] = k;
    std::stable_sort(byMesh.begin(), byMesh.end(), [&](std::uint32_t a, std::uint32_t b) {
        return transparent[casterItems[a]].mesh < transparent[casterItems[b]].mesh;
    });
    for (std::uint32_t k : byMesh) {
        // The vector already has its full size, so this copy within it can't reallocate.
        plan.instances[next] = plan.instances[plan.order[orderedGroups + k]];
        extend(plan.shadow, transparent[casterItems[k]].mesh, {}, next, 1);
        ++next;
    }
}

std::string planProblem(const ScenePlan& plan, const std::vector<std::uint32_t>& indexCounts) {
    // Must come first: the loop over instances below reads up to instanceCount.
    if (plan.instanceCount > plan.instances.size()) {
        return fmt::format("{} instances planned, {} stored", plan.instanceCount, plan.instances.size());
    }
    const std::pair<const char*, const std::vector<MeshBatch>*> passes[] = {
        {"opaque", &plan.opaque}, {"transparent", &plan.transparent}, {"shadow", &plan.shadow}};
    for (const auto& [name, batches] : passes) {
        for (const MeshBatch& b : *batches) {
            if (b.mesh == 0 || b.mesh > indexCounts.size() || indexCounts[b.mesh - 1] == 0) {
                return fmt::format("{} batch draws mesh {}, which has no indices", name, b.mesh);
            }
            // Subtracting avoids a first + count that could wrap, and the test before it keeps the
            // difference from going below zero. Of 10 instances, first 8 with count 3 fails
            // because only 2 remain.
            if (b.count == 0 || b.first > plan.instanceCount || b.count > plan.instanceCount - b.first) {
                return fmt::format("{} batch of mesh {} draws instances {}+{} of {}", name, b.mesh, b.first, b.count,
                                   plan.instanceCount);
            }
        }
    }
    for (std::uint32_t i = 0; i < plan.instanceCount; ++i) {
        const auto* values = reinterpret_cast<const float*>(&plan.instances[i]);
        // The struct is read as a row of floats, so k in the message is a float's position and not
        // a byte offset.
        for (std::size_t k = 0; k < sizeof(InstanceConstants) / sizeof(float); ++k) {
            if (!std::isfinite(values[k])) {
                return fmt::format("instance {} has a value that is not finite at {}", i, k);
            }
        }
    }
    return {};
}

std::string meshProblem(const Mesh& mesh) {
    for (std::size_t i = 0; i < mesh.indices.size(); ++i) {
        // With 24 vertices the highest valid index is 23. A mesh with no vertices and no indices
        // passes both loops.
        if (mesh.indices[i] >= mesh.vertices.size()) {
            return fmt::format("index {} is {}, past the {} vertices", i, mesh.indices[i], mesh.vertices.size());
        }
    }
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        const auto* values = reinterpret_cast<const float*>(&mesh.vertices[i]);
        for (std::size_t k = 0; k < sizeof(Vertex) / sizeof(float); ++k) {
            if (!std::isfinite(values[k])) return fmt::format("vertex {} has a value that is not finite", i);
        }
    }
    return {};
}

}  // namespace orvane
