// The player on the example game, measured as a person would feel it. Run under a virtual display
// the size of the window:
//   xvfb-run -a -s "-screen 0 1280x720x24" build/bench/player_bench [seconds of play, default 60]
// Prints the time from start to the first drawn frame (materials included), frames per second and
// processor time per frame (the whole process, llvmpipe's threads included, and the main thread
// alone), and resident memory after the play time.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "bench/bench_stats.h"
#include "player/player_program.h"

namespace {

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orvane;
    const double playSeconds = argc > 1 ? std::atof(argv[1]) : 60;
    const auto start = bench::Clock::now();

    PlayerOptions options;
    options.project = ORVANE_EXAMPLE_FOLDER;
    options.assets = options.project / "assets";
    PlayerProgram program;
    PlayerProgram::Settings settings;
    settings.soundOutput = SoundOutput::Null;
    if (!program.start(options, settings)) {
        std::fprintf(stderr, "the player could not start (a display is needed)\n");
        return 1;
    }
    const double started = bench::secondsSince(start);
    if (!program.frame()) return 1;
    const double firstFrame = bench::secondsSince(start);

    const auto playStart = bench::Clock::now();
    const double cpuStart = processCpuSeconds();
    const double threadStart = bench::threadCpuSeconds();
    int frames = 0;
    while (bench::secondsSince(playStart) < playSeconds && program.frame()) ++frames;
    const double wall = bench::secondsSince(playStart);
    const double cpu = processCpuSeconds() - cpuStart;
    const double thread = bench::threadCpuSeconds() - threadStart;

    fmt::print("window {}x{}\n", program.window.width, program.window.height);
    fmt::print("first drawn frame after {:.2f} s (window, renderer with its materials, interface and game ready after {:.2f} s)\n",
               firstFrame, started);
    fmt::print("{} frames in {:.1f} s: {:.2f} frames per second\n", frames, wall, frames / wall);
    fmt::print("processor time per frame: {:.1f} ms (whole process), {:.1f} ms (main thread)\n",
               cpu / frames * 1000, thread / frames * 1000);
    fmt::print("resident memory after {:.0f} s of play: {:.0f} MiB\n", wall, orvane::bench::statusMiB(getpid(), "VmRSS"));
    program.shutdown();
    return 0;
}
