// Packing and unpacking a 100 MiB game of 2,000 files, against zlib alone (compress2 at level 6 and
// uncompress) on the same payload bytes. Prints the medians of several runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <zlib.h>

#include "bench/bench_stats.h"
#include "engine/files/package.h"

namespace {

using orvane::bench::Clock;
using orvane::bench::median;
using orvane::bench::secondsSince;

// A game of 2,000 files and 100 MiB: a quarter scripts (text), the rest pictures and sounds, half of
// those already compressed (random bytes) and half raw (smooth, repetitive samples).
std::vector<orvane::PackageEntry> makeGame() {
    constexpr std::size_t kFiles = 2000;
    constexpr std::size_t kTotal = 100u << 20;
    // The fixed seed gives the same random sequence each time, so separate runs of the bench pack
    // the same words and noise and their figures can be compared.
    std::mt19937_64 rng(12345);
    const char* words[] = {"local", "function", "end", "if", "then", "return", "workspace", "game", "Part",
                           "Position", "Vector3.new", "task.wait", "print", "for", "do", "in", "pairs", "nil",
                           "true", "false", "player", "Humanoid", "Health", "=", "(", ")", "\n", "  "};
    std::vector<orvane::PackageEntry> files;
    files.reserve(kFiles);
    files.push_back({"game.json", std::string()});
    // Starts at 1 because game.json already holds index 0. The number in each name keeps names
    // unique, and its remainder by 4 picks the kind: 4 is a script, 5 a picture.
    for (std::size_t i = 1; i < kFiles; ++i) {
        if (i % 4 == 0) files.push_back({fmt::format("scripts/module{}.luau", i), {}});
        else if (i % 4 == 1) files.push_back({fmt::format("assets/pictures/pic{}.png", i), {}});
        else if (i % 4 == 2) files.push_back({fmt::format("assets/sounds/raw{}.wav", i), {}});
        else files.push_back({fmt::format("assets/sounds/song{}.mp3", i), {}});
    }
    const std::size_t each = kTotal / kFiles;
    for (std::size_t i = 0; i < kFiles; ++i) {
        std::string& out = files[i].bytes;
        // 104857600 / 2000 rounds down to 52428, so the last file takes what is left, 104857600 -
        // 52428 * 1999 = 54028, and the sizes add up to exactly kTotal.
        const std::size_t size = i + 1 == kFiles ? kTotal - each * (kFiles - 1) : each;
        out.reserve(size);
        const std::string& name = files[i].name;
        if (name.ends_with(".luau") || name == "game.json") {
            while (out.size() < size) {
                out += words[rng() % std::size(words)];
                out += ' ';
            }
        } else if (name.ends_with(".wav")) {
            double phase = 0;
            while (out.size() < size) {
                // Steps of 0.01 to about 0.0137 radians make one wave last some 500 samples. With
                // up to 3 of noise added, samples stay within -100 to 103 and fit a signed byte.
                phase += 0.01 + static_cast<double>(rng() % 16) / 4096;
                out.push_back(static_cast<char>(static_cast<int>(100 * __builtin_sin(phase)) + (rng() % 4)));
            }
        } else {
            while (out.size() < size) out.push_back(static_cast<char>(rng()));
        }
        // The word loop adds whole words and can run past the size; this cuts the excess so the
        // total stays exact.
        out.resize(size);
    }
    return files;
}

// The payload exactly as the package holds it, for the zlib-only runs.
std::string payloadOf(std::vector<orvane::PackageEntry> files) {
    // Sorts the function's own copy, so the caller's list keeps its order.
    std::sort(files.begin(), files.end(), [](auto& a, auto& b) { return a.name < b.name; });
    auto u32 = [](std::string& s, std::uint32_t v) {
        // Lowest byte first, whatever the machine's byte order: 2000 (0x7D0) becomes D0 07 00 00.
        for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    std::string p;
    // The file count comes first, then for each file the name's length, the name, the content's
    // length and the content.
    u32(p, static_cast<std::uint32_t>(files.size()));
    for (auto& f : files) {
        u32(p, static_cast<std::uint32_t>(f.name.size()));
        p += f.name;
        u32(p, static_cast<std::uint32_t>(f.bytes.size()));
        p += f.bytes;
    }
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number, zero or a negative count becomes one run, so each median has at
    // least one sample.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::vector<orvane::PackageEntry> game = makeGame();
    const std::string payload = payloadOf(game);
    std::size_t contentBytes = 0;
    for (auto& f : game) contentBytes += f.bytes.size();
    fmt::print("game: {} files, {} content bytes, payload {} bytes, {} runs\n", game.size(), contentBytes,
               payload.size(), runs);

    // Inside main, deflate and inflate are these lists of seconds and hide the zlib functions of
    // the same names.
    std::vector<double> pack, unpack, deflate, inflate;
    std::size_t packageSize = 0;
    for (int run = 0; run < runs; ++run) {
        {
            // Copied before the clock starts and then moved in, so duplicating 100 MiB does not
            // count as packing time.
            std::vector<orvane::PackageEntry> input = game;  // writePackage takes its list by value
            auto start = Clock::now();
            const std::string bytes = orvane::writePackage(std::move(input));
            pack.push_back(secondsSince(start));
            packageSize = bytes.size();
            std::string error;
            start = Clock::now();
            // The limits equal the game's file count and content bytes; change them together with
            // kFiles and kTotal.
            auto read = orvane::readPackage(bytes, error, orvane::PackageLimits{2000, 104857600});
            unpack.push_back(secondsSince(start));
            // Runs after the time is taken, so the check costs the measurement nothing.
            if (!read || read->size() != game.size()) {
                fmt::print(stderr, "package did not read back: {}\n", error);
                return 1;
            }
        }
        {
            auto start = Clock::now();
            // compressBound gives the worst-case length, so the output fits even if the data does
            // not shrink. compress2 then overwrites size with the real length, which uncompress
            // needs below. Allocating the buffer is part of the timed span.
            uLongf size = compressBound(static_cast<uLong>(payload.size()));
            std::unique_ptr<Bytef[]> compressed(new Bytef[size]);
            compress2(compressed.get(), &size, reinterpret_cast<const Bytef*>(payload.data()),
                      static_cast<uLong>(payload.size()), 6);
            deflate.push_back(secondsSince(start));
            start = Clock::now();
            uLongf outSize = static_cast<uLongf>(payload.size());
            std::unique_ptr<Bytef[]> out(new Bytef[outSize]);
            if (uncompress(out.get(), &outSize, compressed.get(), size) != Z_OK || outSize != payload.size()) {
                fmt::print(stderr, "uncompress failed\n");
                return 1;
            }
            inflate.push_back(secondsSince(start));
        }
    }
    // Adds two separate medians, which may come from different runs.
    const double ours = median(pack) + median(unpack);
    const double bare = median(deflate) + median(inflate);
    fmt::print("package: {} bytes\n", packageSize);
    fmt::print("writePackage {:.3f} s, readPackage {:.3f} s, together {:.3f} s\n", median(pack), median(unpack), ours);
    fmt::print("compress2(6) {:.3f} s, uncompress {:.3f} s, together {:.3f} s\n", median(deflate), median(inflate), bare);
    // Above 1 means the package code is slower than bare zlib: 1.1 s against 1.0 s prints 1.100.
    // The target is only printed and does not affect the exit code.
    fmt::print("ratio {:.3f} (target at most 1.2)\n", ours / bare);
    return 0;
}
