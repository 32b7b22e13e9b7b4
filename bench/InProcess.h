// SPDX-License-Identifier: MIT
#pragma once

// The rows of the table that run inside one process, each ours against its
// reference. BenchMain registers them in alternating rounds.
#include <benchmark/benchmark.h>

// One segment drawn; the argument is the pen width.
void SegmentsOurs(benchmark::State& state);
void SegmentsQPainter(benchmark::State& state);

// The window-sized picture written to a BMP file.
void SaveEncodeAndWrite(benchmark::State& state);
void SaveToFile(benchmark::State& state);
void SaveQImage(benchmark::State& state);
