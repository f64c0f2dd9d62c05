#pragma once
// How a scene's queued meshes become few draws. Opaque items are grouped by mesh and picture set
// (depth testing makes their order free), each group one instanced draw; transparent items are
// drawn far to near, adjacent ones of the same mesh and pictures together; shadow casters are
// grouped by mesh. Materials, tints and matrices are per instance, so they never split a draw.
// Items wholly outside the camera's view are left out of the main passes, and casters wholly
// outside the shadow map's box out of the shadow pass: neither could change a pixel there.
// Pure: the GL renderer uploads the instances and issues one draw per batch; tests and benchmarks
// call it directly.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/value.h"
#include "render/renderer.h"
#include "render/scene_constants.h"

namespace orvane {

// One drawMesh call of a scene.
struct MeshItem {
    std::uint32_t mesh = 0;
    Mat4 world;
    Color tint;
    PictureLayers layers;  // ids of valid textures only; 0 for none
    bool castShadow = false;
    std::uint8_t material = 0;
    float distanceSquared = 0;  // from the camera
};

// A mesh's bounding sphere in its own space; a negative radius is unknown (never left out).
struct MeshBounds {
    Vec3 centre{0, 0, 0};
    float radius = -1;
};
MeshBounds meshBounds(const Mesh& mesh);

// What the scene's passes see: clip depth 0 (near) to 1 (far) for both matrices.
struct SceneView {
    Mat4 viewProjection;
    bool shadows = false;  // false: no shadow batches
    Mat4 lightViewProjection;
};

// Whether a sphere in the world can reach the inside of a view: the planes (x, y, z, d), unit
// normals pointing in, that bound it. Planes a view does not have are (0, 0, 0, 1): nothing is
// outside them.
struct ViewPlanes {
    float planes[6][4] = {{0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}};
};
// The view's four sides, its near plane unless `clampedDepth` (depth clamping keeps what is in
// front of it), and its far plane.
ViewPlanes viewPlanes(const Mat4& viewProjection, bool clampedDepth);
bool sphereInView(const ViewPlanes& view, Vec3 centre, float radius);

// One instanced draw: `count` instances of `mesh` from instance `first` of the plan on.
struct MeshBatch {
    std::uint32_t mesh = 0;
    PictureLayers layers;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

struct ScenePlan {
    // Opaque instances by batch, then transparent ones far to near, then the transparent casters
    // again by mesh. Only the first instanceCount entries belong to the scene; the vector keeps
    // its size between scenes.
    std::vector<InstanceConstants> instances;
    std::uint32_t instanceCount = 0;
    std::vector<MeshBatch> opaque, transparent, shadow;

    // Working storage kept between scenes.
    struct Group {
        std::uint32_t mesh = 0;
        PictureLayers layers;
        std::uint8_t passes = 0;  // kMainPass and kShadowPass bits
        std::uint32_t count = 0;
        std::uint32_t next = 0;  // the next free instance of the group while placing
    };
    std::vector<Group> groups;
    std::vector<std::uint32_t> groupOf;      // per opaque item
    std::vector<std::int32_t> groupTable;    // open addressing: group index or -1
    std::vector<std::uint32_t> order;        // groups in drawing order, then transparent casters
    std::vector<std::uint8_t> passesOf;      // per transparent item
};

// Sorts `transparent` far to near (equal distances keep their queue order) and fills `plan`.
// Within a batch, items keep their queue order. Opaque groups are ordered by mesh, then picture
// set, then by pass: casters outside the view, casters in it, the rest; so each mesh's casters lie
// next to each other for the shadow pass and its items in view for the main pass. Transparent
// items cast shadows when flagged and their alpha is above kShadowCasterAlpha. `bounds` is indexed
// by mesh id - 1; meshes without bounds are never left out, and items whose world matrix is not
// affine neither.
void planScene(const std::vector<MeshItem>& opaque, std::vector<MeshItem>& transparent,
               const std::vector<MeshBounds>& bounds, const SceneView& view, ScenePlan& plan);

// What is wrong with a planned scene's draws, for the renderer's diagnostic mode: a batch naming a
// mesh that is not there or has no indices, a batch reaching past the planned instances, or an
// instance whose constants are not all finite. Empty when every draw is sound. `indexCounts` holds
// each mesh's index count by mesh id - 1 (0 for a destroyed mesh).
std::string planProblem(const ScenePlan& plan, const std::vector<std::uint32_t>& indexCounts);
// The same for one mesh: an index past its vertices or a vertex value that is not finite.
std::string meshProblem(const Mesh& mesh);

}  // namespace orvane
