// Painting a full-screen reply and building a full-screen transmit frame, each beside a
// memcpy of the same bytes as the baseline.
#include "inputengine/FunctionCodes.h"
#include "inputengine/ScreenEngine.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace inputengine;

// 24 rows of 78 characters and CR LF: 1920 bytes between STX and ETX.
std::string FullReply()
{
    std::string reply = "\x02";
    for (int r = 0; r < kRows; ++r) {
        std::string row = std::to_string(r) + " CA1501 PEKSHA 0800 1010 " + (r % 2 ? "\x1c" "Y\x1d" : "F8A");
        row.resize(kColumns - 2, ' ');
        reply += row + "\r\n";
    }
    return reply + "\x03";
}

void PaintFullReply(benchmark::State& state)
{
    const std::string reply = FullReply();
    auto set = std::make_unique<ScreenSet>();
    ResetScreenSet(*set);
    const EngineTables tables;
    for (auto _ : state) {
        set->state.paintRow = 0;
        benchmark::DoNotOptimize(PaintHostFrame(
            *set, reinterpret_cast<const unsigned char*>(reply.data()), int(reply.size()), tables));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(reply.size()));
}
BENCHMARK(PaintFullReply);

void TransmitFullScreen(benchmark::State& state)
{
    auto set = std::make_unique<ScreenSet>();
    ResetScreenSet(*set);
    for (int i = 0; i < kCells; ++i)
        set->text.cells[i] = char('A' + i % 26);
    auto frame = std::make_unique<TransmitFrame>();
    KeyEvent key{};
    key.action = kXmit;
    const EngineTables tables;
    for (auto _ : state) {
        set->state.cursor = kCells - 1;
        set->state.lockReasons = 0;
        benchmark::DoNotOptimize(ApplyKeyEvent(*set, key, frame.get(), tables));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kCells);
}
BENCHMARK(TransmitFullScreen);

void MemcpyBaseline(benchmark::State& state)
{
    const std::string reply = FullReply();
    auto cells = std::make_unique<char[]>(reply.size());
    for (auto _ : state) {
        std::memcpy(cells.get(), reply.data(), reply.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(reply.size()));
}
BENCHMARK(MemcpyBaseline);

} // namespace
