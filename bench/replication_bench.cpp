// Replication of a game of 10,000 parts (100 models of 100 parts): the welcome snapshot written by
// the replicator, the same snapshot applied to a fresh game the way a client builds its tree, and
// one flush of 1,000 property changes. Prints the medians of several runs and the bytes on the wire.
#include <cstdio>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_stats.h"
#include "engine/core/datamodel.h"
#include "engine/core/part.h"
#include "engine/net/replicator.h"
#include "engine/net/tests/replica.h"

namespace {

using namespace orvane;
using bench::Clock;
using bench::median;
using bench::millisecondsSince;

// Adds up the sizes of the packets themselves, so anything a transport would put around them is
// not counted.
std::size_t byteCount(const nettest::Packets& packets) {
    std::size_t n = 0;
    for (const auto& p : packets) n += p.size();
    return n;
}

constexpr int kModels = 100;
constexpr int kPartsPerModel = 100;
// The removal loop destroys one model per run, so this must not exceed kModels: 21 runs leave 79
// of the 100. Being odd, it gives each median a single middle value.
constexpr int kRuns = 21;

// Returns the parts in build order: brick i of model m is at index m * 100 + i. The vector held by
// main also keeps the Part objects alive after their models are destroyed.
std::vector<std::shared_ptr<Part>> buildGame(const std::shared_ptr<DataModel>& game) {
    std::vector<std::shared_ptr<Part>> parts;
    const InstancePtr workspace = game->getService("Workspace");
    for (int m = 0; m < kModels; ++m) {
        auto model = std::make_shared<Model>();
        model->setName(fmt::format("Building{}", m));
        for (int i = 0; i < kPartsPerModel; ++i) {
            auto part = std::make_shared<Part>();
            part->setName(fmt::format("Brick{}", i));
            part->setPosition({float(m * 10), float(i), float(i % 7)});
            part->setSize({4, 1, 2});
            part->setColor({(i % 10) / 10.0f, 0.5f, (m % 10) / 10.0f, 1});
            part->setAnchored(true);
            part->setParent(model);
            parts.push_back(part);
        }
        model->setParent(workspace);
    }
    return parts;
}

}  // namespace

int main() {
    auto game = DataModel::create();
    auto parts = buildGame(game);
    // One replicator serves the whole program, so the order of the measurements matters: the
    // removals shrink the tree and must come last.
    net::Replicator replicator(game);

    std::vector<double> encode, decode, changes;
    nettest::Packets snapshot;
    for (int run = 0; run < kRuns; ++run) {
        net::MessageBuilder builder;
        const auto start = Clock::now();
        replicator.writeWelcome(builder, 0);
        // Taking the packets is part of the timing. Those of the last run stay in snapshot for the
        // decoding below.
        snapshot = builder.take();
        encode.push_back(millisecondsSince(start));
    }

    for (int run = 0; run < kRuns; ++run) {
        nettest::Replica replica;
        const auto start = Clock::now();
        const bool ok = replica.apply(snapshot);
        decode.push_back(millisecondsSince(start));
        // Checked after the clock has been read. It counts the models under the Workspace, not the
        // parts within them.
        if (!ok || replica.game->getService("Workspace")->children().size() != kModels) {
            std::fprintf(stderr, "the snapshot did not rebuild the game\n");
            return 1;
        }
    }

    std::vector<double> changesWithSetters;
    std::size_t changeBytes = 0;
    for (int run = 0; run < kRuns; ++run) {
        // 1,000 parts moved in one tick, then the flush.
        const auto start = Clock::now();
        // Takes every tenth part, ten in each model, up to index 9,990, so at least 9,991 parts
        // are needed. X is the run number, so a part is never given the position it already has.
        for (int i = 0; i < 1000; ++i) parts[i * 10]->setPosition({float(run), float(i), 1});
        const auto flushStart = Clock::now();
        net::MessageBuilder builder;
        replicator.writeChanges(builder);
        const auto packets = builder.take();
        // This reading covers the flush alone, from flushStart; the next one, from start, also
        // holds the setters.
        changes.push_back(millisecondsSince(flushStart));
        changesWithSetters.push_back(millisecondsSince(start));
        changeBytes = byteCount(packets);
    }

    // Removing whole models: each leaves the players' tree with its 100 parts.
    std::vector<double> removals;
    for (int run = 0; run < kRuns; ++run) {
        // Destroying the first child takes it out of the list, so the next run finds a different
        // model at the front.
        const InstancePtr model = game->getService("Workspace")->children().front();
        const auto start = Clock::now();
        model->destroy();
        net::MessageBuilder builder;
        replicator.writeChanges(builder);
        builder.take();
        removals.push_back(millisecondsSince(start));
    }

    fmt::print("snapshot of {} parts: {} bytes in {} packets\n", kModels * kPartsPerModel, byteCount(snapshot),
               snapshot.size());
    fmt::print("  encode (writeWelcome), median of {}: {:.2f} ms\n", kRuns, median(encode));
    fmt::print("  decode into a fresh game, median of {}: {:.2f} ms\n", kRuns, median(decode));
    fmt::print("1,000 Position changes in one flush: {} bytes, {:.1f} bytes per change\n", changeBytes,
               changeBytes / 1000.0);
    fmt::print("  writeChanges, median of {}: {:.3f} ms ({:.3f} ms with the setters)\n", kRuns, median(changes),
               median(changesWithSetters));
    fmt::print("destroying a model of {} parts and flushing, median of {}: {:.2f} ms\n", kPartsPerModel, kRuns,
               median(removals));
    return 0;
}
