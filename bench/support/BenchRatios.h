#pragma once
// Ratios a benchmark program prints after its runs: how many times as fast one benchmark ran
// as its reference, from the real time per iteration of the two (the median where a
// benchmark runs repeatedly). A program that registers
// ratios is made with kavlo_benchmark(... RATIOS), whose main() runs the benchmarks and
// then prints one line a ratio:
//   ratio: GbToBig5Text runs at 6.10x the speed of IconvGbToBig5 (goal: at least 3x)
// A ratio is a figure to read and report, never a pass or a fail.

namespace kavlobench {

// Registers a ratio; `name` and `reference` are benchmark names as the runs print them
// ("ReceivePath/1448"). Returns true, so a namespace-scope constant can hold the call.
bool AddRatio(const char* name, const char* reference, const char* goal);

} // namespace kavlobench
