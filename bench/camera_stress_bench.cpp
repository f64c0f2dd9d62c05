// The scene as a player draws it while another character walks through its camera: the example
// game, the own character with the orbit camera behind it at every distance and pitch the camera
// allows, and a second character placed each frame somewhere on the line from the camera to its
// focus or just beside it, or with a side of its torso a hair from the eye. Drawn through the GL
// renderer offscreen at the player's window size and waited for each frame. Runs for a given time
// (default 60 s) and prints the frame times (median, 99th percentile, most), the frames over two
// seconds and, for each frame far slower than the median, where the camera and the walker were.
//
//   camera_stress_bench [--seconds 60] [--seed 1]
// Set ORVANE_GL_DEBUG=1 to run with the renderer's diagnostic mode.
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_stats.h"
#include "engine/core/humanoid.h"
#include "engine/core/part.h"
#include "engine/files/project.h"
#include "render/gl_renderer.h"
#include "render/orbit_camera.h"
#include "render/scene_renderer.h"

namespace {

using namespace orvane;
using orvane::bench::Clock;
using orvane::bench::median;
using orvane::bench::percentile;
using orvane::bench::secondsSince;

struct Character {
    std::shared_ptr<Model> model;
    std::shared_ptr<Part> root;
    std::shared_ptr<Humanoid> humanoid;
};

Character addCharacter(const InstancePtr& parent, const std::string& name, Vec3 at) {
    Character c;
    c.model = std::make_shared<Model>();
    c.model->setName(name);
    c.root = std::make_shared<Part>();
    c.root->setName("HumanoidRootPart");
    c.root->setSize({2, 5, 1});
    c.root->setTransparency(1);
    c.root->setPosition(at);
    c.humanoid = std::make_shared<Humanoid>();
    (void)c.root->setParent(c.model);
    (void)c.humanoid->setParent(c.model);
    (void)c.model->setParent(parent);
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 60;
    unsigned seed = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--seed") == 0) seed = static_cast<unsigned>(std::atoi(argv[i + 1]));
    }
    std::string error;
    std::optional<Project> project = Project::load(ORVANE_EXAMPLE_FOLDER, error);
    if (!project) {
        fmt::print(stderr, "{}\n", error);
        return 1;
    }
    DataModel& game = *project->dataModel;
    const InstancePtr workspace = game.getService("Workspace");

    constexpr int kWidth = 1280, kHeight = 720;
    GlRendererOptions options;
    options.diagnostics = glDiagnosticsRequested();
    std::unique_ptr<Renderer> renderer = createGlRenderer(std::move(options));
    if (!renderer->initialize(nullptr, kWidth, kHeight)) return 1;
    SceneRenderer scene(renderer.get());

    Character own = addCharacter(workspace, "Own", {0, 3, 0});
    Character walker = addCharacter(workspace, "Walker", {4, 3, 0});
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0, 1);
    OrbitCamera camera;
    camera.distance = 18;

    std::vector<double> times;
    int overTwo = 0, slowShown = 0;
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    float ownX = 0, ownZ = 0;
    while (Clock::now() < end) {
        // The own character wanders over the baseplate; the camera orbits and zooms at random.
        ownX = std::clamp(ownX + (unit(random) - 0.5f) * 2, -40.0f, 40.0f);
        ownZ = std::clamp(ownZ + (unit(random) - 0.5f) * 2, -40.0f, 40.0f);
        own.root->setPosition({ownX, 3, ownZ});
        own.root->setOrientation({0, unit(random) * 360, 0});
        camera.orbit((unit(random) - 0.5f) * 200, (unit(random) - 0.5f) * 200);
        if (unit(random) < 0.2f) camera.zoom((unit(random) - 0.5f) * 20);

        // The walker somewhere on the line from the camera to the focus, or up to a stud beside it;
        // every other frame turned square and placed so that a side of its torso lies a hair from
        // the eye, the worst case of walking through the camera.
        Vec3 focus;
        if (scene.cameraTarget(*own.model, focus)) camera.focus = focus;
        const Vec3 eye = camera.eye();
        Vec3 at;
        if (unit(random) < 0.5f) {
            const float along = unit(random) * 1.2f - 0.1f;
            at = eye + (camera.focus - eye) * along;
            at = at + Vec3{unit(random) * 2 - 1, unit(random) * 2 - 1, unit(random) * 2 - 1};
            walker.root->setOrientation({0, unit(random) * 360, 0});
        } else {
            const float hair = (unit(random) - 0.5f) * 0.02f;
            at = eye + Vec3{1 + hair, (unit(random) - 0.5f) * 1.5f, (unit(random) - 0.5f) * 0.8f};
            walker.root->setOrientation({0, 0, 0});
        }
        walker.root->setPosition(at);

        FrameSettings settings;
        settings.viewProjection = mat4Multiply(camera.projection(static_cast<float>(kWidth) / kHeight), camera.view());
        settings.cameraPosition = eye;
        scene.applyLighting(game, settings);

        const Clock::time_point start = Clock::now();
        renderer->beginFrame(settings.clearColor);
        renderer->beginScene(settings, 0);
        scene.draw(*workspace, 1.0 / 30, own.model.get());
        renderer->renderScene();
        renderer->endFrame();
        glFinish();
        const double took = secondsSince(start);
        times.push_back(took);
        if (took > 2) ++overTwo;
        const double middle = times.size() > 30 ? median(times) : took;
        if (times.size() > 30 && took > std::max(0.5, middle * 20) && slowShown < 20) {
            ++slowShown;
            fmt::print("slow frame {:.2f} s (median {:.3f}): eye ({:.3f}, {:.3f}, {:.3f}) focus ({:.3f}, {:.3f}, {:.3f}) "
                       "distance {:.2f} pitch {:.3f} yaw {:.3f} walker ({:.3f}, {:.3f}, {:.3f})\n",
                       took, middle, eye.x, eye.y, eye.z, camera.focus.x, camera.focus.y, camera.focus.z,
                       camera.distance, camera.pitch, camera.yaw, at.x, at.y, at.z);
        }
    }
    fmt::print("{} frames in {:.0f} s: median {:.1f} ms, p99 {:.1f} ms, most {:.1f} ms, over 2 s: {}\n", times.size(),
               seconds, median(times) * 1000, percentile(times, 0.99) * 1000,
               times.empty() ? 0.0 : *std::max_element(times.begin(), times.end()) * 1000, overTwo);
    return 0;
}
