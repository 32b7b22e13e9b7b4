// SPDX-License-Identifier: MIT
// The in-process benchmarks. A noisy machine drifts in speed over seconds,
// so each pair (ours, reference) is registered round after round, the two
// alternating: the drift falls on both alike, and run_bench.py takes the
// median of the rounds. Names read "row:side:round".
#include "InProcess.h"
#include "platform/TApplication.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

struct Pair {
    const char* row;
    void (*ours)(benchmark::State&);
    void (*reference)(benchmark::State&);
    int arg;
};

constexpr Pair kPairs[] = {
    {"segments_w1", SegmentsOurs, SegmentsQPainter, 1},
    {"segments_w5", SegmentsOurs, SegmentsQPainter, 5},
    {"segments_w9", SegmentsOurs, SegmentsQPainter, 9},
    {"save_encode", SaveEncodeAndWrite, SaveQImage, 0},
    {"save_file", SaveToFile, SaveQImage, 0},
};

void Register(const std::string& name, void (*run)(benchmark::State&), int arg) {
    benchmark::RegisterBenchmark(name.c_str(), run)
        ->Arg(arg)
        ->MinTime(0.1)
        ->Unit(benchmark::kMicrosecond);
}

} // namespace

int main(int argc, char** argv) {
    // --rounds=N, before Google Benchmark sees the rest.
    int rounds = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("--rounds=")) {
            rounds = std::max(1, std::atoi(argv[i] + 9));
            for (int j = i; j < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            break;
        }
    }
    // Nothing here shows a window: no display is needed.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TApplication application(argc, argv);

    for (int round = 1; round <= rounds; ++round)
        for (const Pair& pair : kPairs) {
            const std::string suffix = ":" + std::to_string(round);
            Register(std::string(pair.row) + ":ours" + suffix, pair.ours, pair.arg);
            Register(std::string(pair.row) + ":reference" + suffix, pair.reference, pair.arg);
        }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
