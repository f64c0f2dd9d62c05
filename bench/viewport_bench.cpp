// Picking in the viewport: the nearest of 10,000 parts under the cursor, as a click, a wheel step or
// a frame of dragging asks for it. Rays from a camera over a field of parts in random places, sizes
// and turns, about half of them hitting something. Prints the median time of one pick.
#include <memory>
#include <random>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_stats.h"
#include "editor/viewport/picking.h"
#include "engine/core/part.h"

int main() {
    using namespace orvane;
    auto root = std::make_shared<Model>();
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> xz(-200, 200), y(0, 40), size(0.5f, 8), angle(-180, 180);
    for (int i = 0; i < 10000; ++i) {
        auto part = std::make_shared<Part>();
        part->setPosition({xz(rng), y(rng), xz(rng)});
        part->setSize({size(rng), size(rng), size(rng)});
        part->setOrientation({angle(rng), angle(rng), angle(rng)});
        part->setParent(root);
    }
    const Vec3 camera{0, 60, 260};
    std::vector<Vec3> rays;
    for (int i = 0; i < 200; ++i) {
        const Vec3 target{xz(rng), y(rng), xz(rng)};
        const Vec3 d = target - camera;
        rays.push_back(d * (1.0f / length(d)));
    }
    std::vector<double> samples;
    int hits = 0;
    for (int round = 0; round < 5; ++round) {
        for (const Vec3& d : rays) {
            const double start = bench::threadCpuSeconds();
            const auto hit = editor::pickPartIn(*root, camera, d, {});
            samples.push_back((bench::threadCpuSeconds() - start) * 1000.0);
            hits += hit ? 1 : 0;
        }
    }
    fmt::print("pick among 10,000 parts: median {:.3f} ms (target <= 1 ms), {} of {} rays hit\n",
               bench::median(samples), hits, samples.size());
    return 0;
}
