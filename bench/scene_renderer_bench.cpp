// SceneRenderer::draw over a workspace of 10,000 parts (every shape, a tenth of them in models, 500
// with a decal) and 50 walking characters wearing two accessories each, on the recording renderer
// with both caches set. Prints the median and the 95th percentile of the time of one draw call.
#include <malloc.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_stats.h"
#include "engine/core/datamodel.h"
#include "engine/core/humanoid.h"
#include "engine/core/part.h"
#include "engine/core/services.h"
#include "engine/core/sound.h"
#include "engine/files/accessory.h"
#include "engine/files/tests/temp_folder.h"
#include "render/accessory_cache.h"
#include "render/image_cache.h"
#include "render/scene_renderer.h"
#include "tests/support/fake_renderer.h"

namespace {

using namespace orvane;

constexpr int kParts = 10000;
constexpr int kCharacters = 50;
constexpr int kFrames = 300;

// The benchmark moves each character itself by setting its root part's position. x stays fixed,
// and z is the running position along the walk.
struct Walker {
    std::shared_ptr<Part> root;
    float x, z;
};

}  // namespace

int main() {
    // The recording renderer builds a fresh list of about a megabyte of draws every frame. Keep freed
    // memory in the heap, so that what is measured is the drawing rather than the kernel handing the
    // same pages back each frame.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    // Free memory at the top of the heap goes back to the kernel only beyond 512 MiB. It is set
    // first so that it covers the allocations of the whole benchmark.
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    // Declared before the asset source and the caches that read from it, so the folder is removed
    // after they are gone.
    testing::TempFolder temp;
    AccessoryModel hat;
    hat.bodyPart = BodyPart::Head;
    AccessoryPart brim;
    brim.size = {2, 0.2f, 2};
    brim.position = {0, 0.7f, 0};
    brim.color = {0.2f, 0.2f, 0.2f, 1};
    // Two copies of one part, the second turned into a cylinder on the next line. The cape reuses
    // both and differs from the hat only in its body part.
    hat.parts = {brim, brim};
    hat.parts[1].shape = PartShape::Cylinder;
    temp.write("hat.json", writeAccessory(hat));
    hat.bodyPart = BodyPart::Torso;
    temp.write("cape.json", writeAccessory(hat));

    test::FakeRenderer renderer;
    renderer.initialize(nullptr, 1280, 720);
    AssetSource source("", temp.path(), {});
    ImageCache images(&renderer, &source);
    AccessoryCache accessories(&source);
    // The scene holds plain pointers to the renderer and both caches, so they are declared before
    // it and outlive it.
    SceneRenderer scene(&renderer);
    scene.imageCache = &images;
    scene.accessoryCache = &accessories;

    std::shared_ptr<DataModel> game = DataModel::create();
    const InstancePtr workspace = game->workspace();
    InstancePtr model;
    for (int i = 0; i < kParts; ++i) {
        auto part = std::make_shared<Part>();
        const float f = static_cast<float>(i);
        part->setPosition({f * 0.37f, static_cast<float>(i % 97) * 1.5f, -f / 7});
        part->setOrientation({0, static_cast<float>(i % 360), i % 3 == 0 ? 15.0f : 0.0f});
        part->setSize({1 + static_cast<float>(i % 8) * 0.25f, 1, 2});
        part->setShape(static_cast<PartShape>(i % 4));
        part->setMaterial(i % 20);
        part->setTransparency(i % 10 == 0 ? 0.5 : 0);
        // Multiples of 20 are also multiples of 10 and of 4, so the 500 parts with a decal are
        // half transparent, have shape 0 and sit in models.
        if (i % 20 == 0) {
            auto decal = std::make_shared<Decal>();
            decal->setTexture("orvane://smile");
            (void)decal->setParent(part);
        }
        if (i % 10 == 0) {
            // The 1,000 parts that go into models fill 20 of them, a new one starting at parts 0,
            // 500, 1000 and so on.
            if (!model || model->children().size() >= 50) {
                model = std::make_shared<Model>();
                (void)model->setParent(workspace);
            }
            (void)part->setParent(model);
        } else {
            (void)part->setParent(workspace);
        }
    }
    std::vector<Walker> walkers;
    for (int i = 0; i < kCharacters; ++i) {
        auto character = std::make_shared<Model>();
        auto root = std::make_shared<Part>();
        root->setName("HumanoidRootPart");
        root->setSize({2, 5, 1});
        // The root is fully transparent, and the character holds nothing else but a Humanoid: no
        // limb parts are built here.
        root->setTransparency(1);
        auto humanoid = std::make_shared<Humanoid>();
        // The names are separated by a space and must match the two files written above and the
        // names polled before measuring.
        humanoid->setAccessories("hat.json cape.json");
        humanoid->setShirt("orvane://smile");
        (void)root->setParent(character);
        (void)humanoid->setParent(character);
        (void)character->setParent(workspace);
        walkers.push_back({root, static_cast<float>(i) * 4, 0});
    }

    // Runs one whole frame and returns the time of scene.draw alone; moving the walkers, beginning
    // and ending the frame and taking the recorded draws away stay outside the clock.
    const auto frame = [&](int n) {
        for (Walker& w : walkers) {
            // A step of 16/60, about 0.27 studs, is 16 studs a second at the 1/60 s passed to
            // draw. Over 300 frames a walker covers 80 studs.
            w.z -= 16.0f / 60;
            w.root->setPosition({w.x, 3, w.z});
        }
        renderer.beginFrame({0, 0, 0, 1});
        renderer.beginScene(FrameSettings{}, 0);
        const auto start = bench::Clock::now();
        // Frame 0 passes no character, and later ones pass the first walker's model, the parent of
        // its root. The workspace keeps that model alive, so the raw pointer stays valid during
        // the call.
        scene.draw(*workspace, 1.0 / 60, n == 0 ? nullptr : walkers[0].root->parent().get());
        const double ms = bench::millisecondsSince(start);
        renderer.renderScene();
        renderer.endFrame();
        renderer.takeScenes();
        return ms;
    };
    // Let the caches settle before measuring.
    for (int i = 0; i < 200 && !(accessories.settled("hat.json") && accessories.settled("cape.json")); ++i) {
        // Passes 0, so no character is given, and drops the time. After 200 rounds, at least a
        // second of sleeping, measuring starts whether or not both files have settled.
        frame(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::vector<double> times;
    std::size_t meshes = 0, decals = 0;
    for (int i = 0; i < kFrames; ++i) times.push_back(frame(i));
    // frame() throws its recorded scenes away, so one more frame is drawn by hand to count the
    // draws. It is not among the measured times.
    renderer.beginFrame({0, 0, 0, 1});
    renderer.beginScene(FrameSettings{}, 0);
    scene.draw(*workspace, 1.0 / 60, nullptr);
    renderer.renderScene();
    renderer.endFrame();
    for (const auto& s : renderer.takeScenes()) meshes += s.meshes.size(), decals += s.decals.size();

    fmt::print("SceneRenderer::draw, {} parts and {} characters, recording renderer, {} frames\n", kParts, kCharacters,
               kFrames);
    fmt::print("  draws per frame      {} meshes, {} decals\n", meshes, decals);
    fmt::print("  median               {:.3f} ms   (target <= 1.5 ms)\n", bench::median(times));
    // Of the 300 times, about 15 lie above this value, so it shows slow frames that the median
    // hides.
    fmt::print("  95th percentile      {:.3f} ms\n", bench::percentile(times, 0.95));
    return 0;
}
