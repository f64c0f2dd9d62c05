// Builds a game with 100,000 Parts under the Workspace, connects one Changed listener to each, sets
// every Position ten times through the property row, then destroys the parts and frees the game.
// Prints the median wall time of the whole run, the live heap per Part and the peak resident size.

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/core/datamodel.h"
#include "engine/core/part.h"
#include "engine/core/reflection.h"

namespace {

constexpr int kParts = 100000;
constexpr int kRounds = 10;
constexpr int kRuns = 9;

struct Run {
    double milliseconds = 0;
    double heapBytesPerPart = 0;
    long changes = 0;
};

Run runOnce() {
    using Clock = std::chrono::steady_clock;
    const std::size_t heapBefore = mallinfo2().uordblks;
    const auto start = Clock::now();

    long changes = 0;
    auto game = orvane::DataModel::create();
    const orvane::PropertyDescriptor* position = orvane::Part::staticDescriptor().findProperty("Position");
    std::vector<orvane::InstancePtr> parts;
    parts.reserve(kParts);
    for (int i = 0; i < kParts; ++i) {
        auto part = std::make_shared<orvane::Part>();
        (void)part->setParent(game->workspace());
        part->Changed.connect([&changes](const orvane::ValueList&) { ++changes; });
        parts.push_back(std::move(part));
    }
    const std::size_t heapBuilt = mallinfo2().uordblks;
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kParts; ++i) {
            const orvane::Value value{orvane::Vec3{static_cast<float>(i), static_cast<float>(round + 1), 0}};
            (void)position->set(*parts[static_cast<std::size_t>(i)], value);
        }
    }
    parts.clear();
    for (const orvane::InstancePtr& part : game->workspace()->children().toVector()) (void)part->destroy();
    game.reset();

    Run run;
    run.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    run.heapBytesPerPart = static_cast<double>(heapBuilt - heapBefore) / kParts;
    run.changes = changes;
    return run;
}

}  // namespace

int main() {
    std::vector<double> times;
    double heapPerPart = 0;
    for (int i = 0; i < kRuns; ++i) {
        const Run run = runOnce();
        // Ten position changes and the parent change of destroy() per part.
        const long expected = static_cast<long>(kParts) * (kRounds + 1);
        if (run.changes != expected) {
            std::fprintf(stderr, "expected %ld changes, saw %ld\n", expected, run.changes);
            return 1;
        }
        times.push_back(run.milliseconds);
        heapPerPart = run.heapBytesPerPart;
    }
    std::sort(times.begin(), times.end());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("instance tree: %d parts, %d position sets each through the property row, %d runs\n", kParts,
                kRounds, kRuns);
    std::printf("  median %.1f ms (min %.1f, max %.1f)\n", times[times.size() / 2], times.front(), times.back());
    std::printf("  live heap %.0f bytes per part (tree, listeners and the run's list of parts)\n", heapPerPart);
    std::printf("  peak resident %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
