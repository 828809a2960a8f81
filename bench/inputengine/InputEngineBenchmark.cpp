// Painting a full-screen reply and building a full-screen transmit frame, each beside a
// memcpy of the same bytes as the baseline; and painting a full reply of plain rows beside
// libvterm painting the same bytes into its own 24x80 screen (the cells compared first).
#include "BenchRatios.h"
#include "inputengine/FunctionCodes.h"
#include "inputengine/ScreenEngine.h"

#include <benchmark/benchmark.h>

#include <vterm.h>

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

// STX, 24 rows of 78 printable characters joined by CR LF, ETX: bytes both painters read
// alike (libvterm passes over STX and ETX; a 24th line end would scroll its screen).
std::string PlainReply()
{
    std::string reply = "\x02";
    for (int r = 0; r < kRows; ++r) {
        std::string row = std::to_string(r + 1) + ". CA15" + std::to_string(10 + r) +
                          " PEKSHA 0800 1010 F8 A4 Y9 B9 M9 H9 K9 L9 Q9 G9 S9 V9 U9 T9 Z9";
        row.resize(kColumns - 2, '.');
        reply += row;
        if (r + 1 < kRows)
            reply += "\r\n";
    }
    return reply + "\x03";
}

void PaintReply(ScreenSet& set, const std::string& reply, const EngineTables& tables)
{
    set.state.paintRow = 0;
    PaintHostFrame(set, reinterpret_cast<const unsigned char*>(reply.data()), int(reply.size()), tables);
}

// libvterm with its screen layer and no callbacks; each paint starts from the home position,
// as the engine's starts from row 0.
struct VtermScreen {
    VtermScreen() : vt(vterm_new(kRows, kColumns)), screen(vterm_obtain_screen(vt))
    {
        vterm_set_utf8(vt, 0);
        vterm_screen_reset(screen, 1);
    }
    ~VtermScreen() { vterm_free(vt); }
    void Paint(const std::string& bytes)
    {
        vterm_input_write(vt, "\x1b[H", 3);
        vterm_input_write(vt, bytes.data(), bytes.size());
    }
    char Cell(int row, int column) const
    {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
        return cell.chars[0] ? char(cell.chars[0]) : ' ';
    }

    VTerm* vt;
    VTermScreen* screen;
};

bool SameCells(const ScreenSet& set, const VtermScreen& vterm)
{
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column)
            if (set.text.cells[row * kColumns + column] != vterm.Cell(row, column))
                return false;
    return true;
}

void PaintPlainReply(benchmark::State& state)
{
    const std::string reply = PlainReply();
    auto set = std::make_unique<ScreenSet>();
    ResetScreenSet(*set);
    const EngineTables tables;
    PaintReply(*set, reply, tables);
    VtermScreen vterm;
    vterm.Paint(reply);
    if (!SameCells(*set, vterm)) {
        state.SkipWithError("the engine and libvterm paint different cells");
        return;
    }
    for (auto _ : state) {
        PaintReply(*set, reply, tables);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(reply.size()));
}
BENCHMARK(PaintPlainReply)->Repetitions(5)->ReportAggregatesOnly(true);

void VtermPlainReply(benchmark::State& state)
{
    const std::string reply = PlainReply();
    VtermScreen vterm;
    for (auto _ : state) {
        vterm.Paint(reply);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(reply.size()));
}
BENCHMARK(VtermPlainReply)->Repetitions(5)->ReportAggregatesOnly(true);

const bool kRatios = kavlobench::AddRatio("PaintPlainReply", "VtermPlainReply", "at least 5x");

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
