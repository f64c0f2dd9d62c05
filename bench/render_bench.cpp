// Queueing and submitting a scene of 10,000 parts (blocks, balls, cylinders and wedges of every
// material, shadows on) at 1280 × 720, and the frames per second of the GL renderer on this machine's
// driver (llvmpipe under Xvfb on a machine without a GPU).
//
// Our own code per frame is reported three ways:
//   - queueing into the recording renderer (beginScene, 10,000 drawMesh, renderScene): the callers' side;
//   - queueing into the GL renderer (beginScene and 10,000 drawMesh; no GL calls happen there);
//   - the processor work of renderScene itself: the constant blocks of every item, the sort of the
//     transparent ones and their copy into one upload, done by the same functions outside GL.
// Also shown: the GL renderer's renderScene on this thread (our code plus the driver's work on the
// calling thread, without the rasteriser's own threads), and whole frames with the driver finishing.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/render_bench [frames]

#include <epoxy/gl.h>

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
#include "render/scene_constants.h"
#include "render/scene_renderer.h"
#include "tests/support/fake_renderer.h"

namespace {

using namespace orvane;

constexpr int kParts = 10000;
constexpr std::int32_t kWidth = 1280, kHeight = 720;

struct Item {
    int shape;  // index into the mesh ids
    Mat4 world;
    Color tint;
    std::uint8_t material;
};

std::vector<Item> makeItems() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<Item> parts;
    parts.reserve(kParts);
    for (int i = 0; i < kParts; ++i) {
        const int gx = i % 100, gz = i / 100;
        Item p;
        p.shape = i % 4;
        Vec3 size{1 + unit(rng) * 3, 1 + unit(rng) * 4, 1 + unit(rng) * 3};
        Mat4 scale;
        scale[0] = size.x;
        scale[5] = size.y;
        scale[10] = size.z;
        p.world = mat4Multiply(translationMatrix({(gx - 50) * 6.0f, size.y / 2, (gz - 50) * -6.0f}),
                               mat4Multiply(rotationY(unit(rng) * 6.28f), scale));
        p.tint = {unit(rng), unit(rng), unit(rng), i % 10 == 0 ? 0.5f : 1.0f};  // one in ten transparent
        p.material = static_cast<std::uint8_t>(i % kMaterialCount);
        parts.push_back(p);
    }
    return parts;
}

Mat4 perspective(float fovY, float aspect, float nearZ, float farZ) {
    Mat4 p;
    float f = 1.0f / std::tan(fovY / 2);
    p[0] = f / aspect;
    p[5] = f;
    p[10] = farZ / (nearZ - farZ);
    p[11] = -1;
    p[14] = nearZ * farZ / (nearZ - farZ);
    p[15] = 0;
    return p;
}

FrameSettings settings() {
    FrameSettings s;
    Vec3 eye{0, 40, 60};
    s.viewProjection = mat4Multiply(perspective(1.2f, 16.0f / 9.0f, 0.5f, 2000), lookAt(eye, {0, 0, -100}, {0, 1, 0}));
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

std::uint32_t makeMeshes(Renderer& r, std::uint32_t out[4]) {
    const Color white{1, 1, 1, 1};
    out[0] = r.createMesh(makeBlockMesh({1, 1, 1}, white));
    out[1] = r.createMesh(makeSphereMesh(white));
    out[2] = r.createMesh(makeCylinderMesh(white));
    out[3] = r.createMesh(makeWedgeMesh(white));
    return out[0] && out[1] && out[2] && out[3];
}

// The processor work of renderScene for this scene, outside GL.
double sceneWorkMs(const std::vector<Item>& parts, const FrameSettings& s) {
    static std::vector<std::uint8_t> staging;
    const double start = bench::threadCpuSeconds();
    const Mat4 light = lightViewProjection(s);
    FrameConstants frame = frameConstants(s, true, light, {});
    std::vector<std::pair<float, const Item*>> transparent;
    std::vector<const Item*> opaque;
    for (const Item& p : parts) {
        if (tintOpaque(p.tint)) {
            opaque.push_back(&p);
        } else {
            transparent.emplace_back(distanceSquared(p.world, s.cameraPosition), &p);
        }
    }
    std::stable_sort(transparent.begin(), transparent.end(), [](auto& a, auto& b) { return a.first > b.first; });
    staging.resize(parts.size() * 256);
    std::size_t slot = 0;
    auto write = [&](const Item& p) {
        ObjectConstants c = meshConstants(p.world, p.tint, false, false, p.material);
        std::memcpy(staging.data() + slot++ * 256, &c, sizeof c);
    };
    for (const Item* p : opaque) write(*p);
    for (auto& t : transparent) write(*t.second);
    volatile float keep = frame.fogRange[2] + staging[17];
    (void)keep;
    return (bench::threadCpuSeconds() - start) * 1000;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 30;
    const std::vector<Item> parts = makeItems();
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
    for (int f = 0; f < frames; ++f) workMs.push_back(sceneWorkMs(parts, s));

    auto renderer = createRenderer();
    if (!renderer->initialize(nullptr, kWidth, kHeight)) {
        std::fprintf(stderr, "the GL renderer did not start (run under xvfb-run)\n");
        return 1;
    }
    std::uint32_t meshes[4];
    if (!makeMeshes(*renderer, meshes)) return 1;
    std::vector<double> queueMs, renderMs, frameMs;
    for (int f = 0; f < frames + 2; ++f) {
        const auto wallStart = bench::Clock::now();
        renderer->beginFrame({0, 0, 0, 1});
        double start = bench::threadCpuSeconds();
        queue(*renderer, parts, meshes, s, 0);
        const double queued = bench::threadCpuSeconds();
        renderer->renderScene();
        const double rendered = bench::threadCpuSeconds();
        renderer->endFrame();
        glFinish();
        if (f < 2) continue;  // the first frames build the driver's caches
        queueMs.push_back((queued - start) * 1000);
        renderMs.push_back((rendered - queued) * 1000);
        frameMs.push_back(bench::millisecondsSince(wallStart));
    }

    fmt::print("{} parts (blocks, balls, cylinders, wedges; all 20 materials; 1 in 10 transparent), shadows and sky on, "
               "{} x {}, median of {} frames\n",
               kParts, kWidth, kHeight, frames);
    fmt::print("  our code, queueing into the recording renderer   {:7.3f} ms per frame\n", bench::median(fakeMs));
    fmt::print("  our code, queueing into the GL renderer          {:7.3f} ms per frame\n", bench::median(queueMs));
    fmt::print("  our code, renderScene's processor work           {:7.3f} ms per frame\n", bench::median(workMs));
    fmt::print("  our code in all (GL queueing + renderScene work) {:7.3f} ms per frame (target <= 2 ms)\n",
               bench::median(queueMs) + bench::median(workMs));
    fmt::print("  renderScene on this thread, with the driver's    {:7.3f} ms per frame\n", bench::median(renderMs));
    fmt::print("  whole frames with the driver finishing           {:7.1f} ms = {:.1f} frames per second ({})\n",
               bench::median(frameMs), 1000.0 / bench::median(frameMs),
               reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    return 0;
}
