// Generating the 20 material textures at 512 × 512 the way the renderer does at start-up: one task
// per material, all started together, then awaited in turn. Prints the medians over several runs of
// the wall time, the processor time of all tasks together and each material's own processor time.
#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_stats.h"
#include "render/materials.h"

namespace {

using orvane::bench::Clock;
using orvane::bench::median;

constexpr int kRuns = 7;
constexpr std::int32_t kSize = 512;

}  // namespace

int main() {
    std::vector<double> walls, totals;
    std::vector<std::vector<double>> perMaterial(orvane::kMaterialCount);
    for (int run = 0; run < kRuns; ++run) {
        const auto start = Clock::now();
        std::vector<std::future<double>> tasks;
        for (int m = 0; m < orvane::kMaterialCount; ++m) {
            tasks.push_back(std::async(std::launch::async, [m] {
                const double cpu = orvane::bench::threadCpuSeconds();
                const orvane::MaterialTextures textures =
                    orvane::generateMaterialTextures(static_cast<std::uint8_t>(m), kSize);
                if (textures.surface.size() != std::size_t(kSize) * kSize * 4) std::abort();
                return orvane::bench::threadCpuSeconds() - cpu;
            }));
        }
        double total = 0;
        for (int m = 0; m < orvane::kMaterialCount; ++m) {
            const double seconds = tasks[static_cast<std::size_t>(m)].get();
            perMaterial[static_cast<std::size_t>(m)].push_back(seconds);
            total += seconds;
        }
        walls.push_back(orvane::bench::secondsSince(start));
        totals.push_back(total);
    }

    fmt::print("20 materials at {}x{}, 20 parallel tasks, median of {} runs\n", kSize, kSize, kRuns);
    fmt::print("  wall time            {:.3f} s   (target <= 1.0 s on 8 cores)\n", median(walls));
    fmt::print("  processor time, all  {:.3f} s   (target <= 6 s)\n", median(totals));
    int slowest = 0;
    for (int m = 0; m < orvane::kMaterialCount; ++m) {
        const double seconds = median(perMaterial[static_cast<std::size_t>(m)]);
        if (seconds > median(perMaterial[static_cast<std::size_t>(slowest)])) slowest = m;
        fmt::print("  {:<14} {:.3f} s\n", orvane::materialName(static_cast<std::uint8_t>(m)), seconds);
    }
    fmt::print("  slowest material     {} ({:.3f} s)\n", orvane::materialName(static_cast<std::uint8_t>(slowest)),
               median(perMaterial[static_cast<std::size_t>(slowest)]));
    return 0;
}
