// Queueing and submitting a scene of 10,000 parts (blocks, balls, cylinders and wedges of every
// material, shadows on) at 1280 × 720, and the frames per second of the GL renderer on this machine's
// driver (llvmpipe under Xvfb on a machine without a GPU); then the same for 50,000 parts.
//
// Our own code per frame is reported three ways:
//   - queueing into the recording renderer (beginScene, every drawMesh, renderScene): the callers' side;
//   - queueing into the GL renderer (beginScene and every drawMesh; no GL calls happen there);
//   - the processor work of renderScene itself: the frame constants and the scene plan (grouping,
//     the sort of the transparent items, every instance's constants), by the renderer's own functions
//     outside GL.
// Also shown: the draws one frame makes per pass, the GL renderer's renderScene on this thread (our
// code plus the driver's work on the calling thread, without the rasteriser's own threads), and
// whole frames with the driver finishing.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/render_bench [frames] [parts]
//
// With a part count, only that scene is measured. With --frames-only, only the GL renderer's frames
// run (for timing whole processes): render_bench --frames-only frames parts

#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_stats.h"
#include "render/gl_renderer.h"
#include "render/meshes.h"
#include "render/renderer_rules.h"
#include "render/scene_batches.h"
#include "render/scene_constants.h"
#include "render/scene_renderer.h"
#include "tests/support/fake_renderer.h"
#include "tests/support/gl_draw_recorder.h"

namespace {

using namespace orvane;

constexpr std::int32_t kWidth = 1280, kHeight = 720;

struct Item {
    int shape;  // index into the mesh ids
    Mat4 world;
    Color tint;
    std::uint8_t material;
};

// A square grid six studs apart, 100 parts a row for 10,000, running away from the camera.
std::vector<Item> makeItems(int count) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<Item> parts;
    parts.reserve(static_cast<std::size_t>(count));
    const int row = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    for (int i = 0; i < count; ++i) {
        const int gx = i % row, gz = i / row;
        Item p;
        p.shape = i % 4;
        Vec3 size{1 + unit(rng) * 3, 1 + unit(rng) * 4, 1 + unit(rng) * 3};
        p.world = mat4Multiply(translationMatrix({(gx - row / 2) * 6.0f, size.y / 2, (gz - 50) * -6.0f}),
                               mat4Multiply(rotationY(unit(rng) * 6.28f), scaleMatrix(size)));
        p.tint = {unit(rng), unit(rng), unit(rng), i % 10 == 0 ? 0.5f : 1.0f};  // one in ten transparent
        p.material = static_cast<std::uint8_t>(i % kMaterialCount);
        parts.push_back(p);
    }
    return parts;
}

FrameSettings settings() {
    FrameSettings s;
    Vec3 eye{0, 40, 60};
    s.viewProjection = mat4Multiply(perspectiveProjection(1.2f, 16.0f / 9.0f, 0.5f, 2000), lookAt(eye, {0, 0, -100}, {0, 1, 0}));
    s.cameraPosition = eye;
    s.lightDirection = {-0.5f, -1, -0.3f};
    s.shadows = true;
    s.drawSky = true;
    s.sunRadius = 0.05f;
    s.sunDirection = {0.5f, 1, 0.3f};
    return s;
}

void queue(Renderer& r, const std::vector<Item>& parts, const std::uint32_t meshes[4], const FrameSettings& s,
           std::uint32_t target) {
    r.beginScene(s, target);
    for (const Item& p : parts) r.drawMesh(meshes[p.shape], p.world, p.tint, {}, true, p.material);
}

std::vector<Mesh> shapeMeshes() {
    const Color white{1, 1, 1, 1};
    return {makeBlockMesh({1, 1, 1}, white), makeSphereMesh(white), makeCylinderMesh(white), makeWedgeMesh(white)};
}

// The shapes as meshes 1 to 4 of a fresh renderer.
std::uint32_t makeMeshes(Renderer& r, std::uint32_t out[4]) {
    const std::vector<Mesh> shapes = shapeMeshes();
    for (int i = 0; i < 4; ++i) out[i] = r.createMesh(shapes[static_cast<std::size_t>(i)]);
    return out[0] && out[1] && out[2] && out[3];
}

// The processor work of renderScene for this scene, outside GL: what it does before its GL calls.
double sceneWorkMs(const std::vector<Item>& parts, const std::uint32_t meshes[4], const FrameSettings& s) {
    static std::vector<MeshItem> opaque, transparent;
    static ScenePlan plan;
    static const std::vector<MeshBounds> bounds = [] {
        std::vector<MeshBounds> out;
        for (const Mesh& m : shapeMeshes()) out.push_back(meshBounds(m));
        return out;
    }();
    // The queues as drawMesh leaves them.
    opaque.clear();
    transparent.clear();
    for (const Item& p : parts) {
        MeshItem item{meshes[p.shape], p.world, p.tint, {}, true, p.material, distanceSquared(p.world, s.cameraPosition)};
        (tintOpaque(p.tint) ? opaque : transparent).push_back(item);
    }
    const double start = bench::threadCpuSeconds();
    const Mat4 light = lightViewProjection(s);
    FrameConstants frame = frameConstants(s, true, light, {});
    planScene(opaque, transparent, bounds, {s.viewProjection, true, light}, plan);
    volatile float keep = frame.fogRange[2] + plan.instances[plan.instanceCount / 2].world[12];
    (void)keep;
    return (bench::threadCpuSeconds() - start) * 1000;
}

struct DrawCounts {
    int shadow = 0, opaque = 0, transparent = 0, other = 0;
};

// The draws of one frame of the scene, by pass.
DrawCounts countDraws(Renderer& renderer, const std::vector<Item>& parts, const std::uint32_t meshes[4],
                      const FrameSettings& s) {
    test::GlDrawRecorder recorder;
    renderer.beginFrame({0, 0, 0, 1});
    queue(renderer, parts, meshes, s, 0);
    renderer.renderScene();
    renderer.endFrame();
    DrawCounts counts;
    for (const test::GlDraw& d : recorder.draws()) {
        if (!d.elements) {
            ++counts.other;  // the sky
        } else if (d.depthOnly) {
            ++counts.shadow;
        } else {
            ++(d.blending ? counts.transparent : counts.opaque);
        }
    }
    return counts;
}

// Median milliseconds of whole frames (queueing, renderScene, endFrame and the driver finishing).
void measureFrames(Renderer& renderer, const std::vector<Item>& parts, const std::uint32_t meshes[4],
                   const FrameSettings& s, int frames, std::vector<double>* queueMs, std::vector<double>* renderMs,
                   std::vector<double>& frameMs) {
    for (int f = 0; f < frames + 2; ++f) {
        const auto wallStart = bench::Clock::now();
        renderer.beginFrame({0, 0, 0, 1});
        double start = bench::threadCpuSeconds();
        queue(renderer, parts, meshes, s, 0);
        const double queued = bench::threadCpuSeconds();
        renderer.renderScene();
        const double rendered = bench::threadCpuSeconds();
        renderer.endFrame();
        glFinish();
        if (f < 2) continue;  // the first frames build the driver's caches
        if (queueMs) queueMs->push_back((queued - start) * 1000);
        if (renderMs) renderMs->push_back((rendered - queued) * 1000);
        frameMs.push_back(bench::millisecondsSince(wallStart));
    }
}

void runScene(Renderer& renderer, const std::uint32_t glMeshes[4], int count, int frames) {
    const std::vector<Item> parts = makeItems(count);
    const FrameSettings s = settings();

    // The recording renderer: the callers' side alone.
    std::vector<double> fakeMs;
    {
        test::FakeRenderer fake;
        fake.initialize(nullptr, kWidth, kHeight);
        std::uint32_t meshes[4];
        makeMeshes(fake, meshes);
        for (int f = 0; f < frames; ++f) {
            fake.beginFrame({0, 0, 0, 1});
            const double start = bench::threadCpuSeconds();
            queue(fake, parts, meshes, s, 0);
            fake.renderScene();
            fakeMs.push_back((bench::threadCpuSeconds() - start) * 1000);
            fake.endFrame();
            fake.takeScenes();
        }
    }

    std::vector<double> workMs;
    for (int f = 0; f < frames; ++f) workMs.push_back(sceneWorkMs(parts, glMeshes, s));

    std::vector<double> queueMs, renderMs, frameMs;
    measureFrames(renderer, parts, glMeshes, s, frames, &queueMs, &renderMs, frameMs);
    const DrawCounts draws = countDraws(renderer, parts, glMeshes, s);

    fmt::print("{} parts (blocks, balls, cylinders, wedges; all 20 materials; 1 in 10 transparent), shadows and sky on, "
               "{} x {}, median of {} frames\n",
               count, kWidth, kHeight, frames);
    fmt::print("  our code, queueing into the recording renderer   {:7.3f} ms per frame\n", bench::median(fakeMs));
    fmt::print("  our code, queueing into the GL renderer          {:7.3f} ms per frame\n", bench::median(queueMs));
    fmt::print("  our code, renderScene's processor work           {:7.3f} ms per frame\n", bench::median(workMs));
    fmt::print("  our code in all (GL queueing + renderScene work) {:7.3f} ms per frame (target <= 2 ms)\n",
               bench::median(queueMs) + bench::median(workMs));
    fmt::print("  draws per frame: shadow {}, opaque {}, together {}; transparent {}; sky {}\n", draws.shadow,
               draws.opaque, draws.shadow + draws.opaque, draws.transparent, draws.other);
    fmt::print("  renderScene on this thread, with the driver's    {:7.3f} ms per frame\n", bench::median(renderMs));
    fmt::print("  whole frames with the driver finishing           {:7.1f} ms = {:.1f} frames per second ({})\n",
               bench::median(frameMs), 1000.0 / bench::median(frameMs),
               reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}

}  // namespace

int main(int argc, char** argv) {
    int first = 1;
    const bool framesOnly = argc > 1 && std::strcmp(argv[1], "--frames-only") == 0;
    if (framesOnly) ++first;
    const int frames = argc > first ? std::atoi(argv[first]) : 30;
    const int parts = argc > first + 1 ? std::atoi(argv[first + 1]) : 0;

    auto renderer = createRenderer();
    if (!renderer->initialize(nullptr, kWidth, kHeight)) {
        std::fprintf(stderr, "the GL renderer did not start (run under xvfb-run)\n");
        return 1;
    }
    std::uint32_t meshes[4];
    if (!makeMeshes(*renderer, meshes)) return 1;
    if (framesOnly) {
        std::vector<double> frameMs;
        measureFrames(*renderer, makeItems(parts > 0 ? parts : 10000), meshes, settings(), frames, nullptr, nullptr,
                      frameMs);
        fmt::print("whole frames {:.1f} ms\n", bench::median(frameMs));
        return 0;
    }
    if (parts > 0) {
        runScene(*renderer, meshes, parts, frames);
    } else {
        runScene(*renderer, meshes, 10000, frames);
        runScene(*renderer, meshes, 50000, std::max(frames / 3, 3));
    }
    return 0;
}
