// Whole-text GB2312 <-> Big5 conversion against glibc iconv on the same 100 KB text: level-1
// hanzi that both sets hold, punctuation and CR LF line ends. The per-code export walk the
// terminal used before is measured beside them. Each runs five times; the ratios take the
// medians.
#include "BenchRatios.h"
#include "codetables/KavloGlyph.h"

#include <benchmark/benchmark.h>

#include <iconv.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr size_t kTextBytes = 100 * 1024;
constexpr int kPairsPerLine = 39; // 78 bytes and CR LF

// One glibc conversion of a whole buffer; false unless all of it converted.
bool Iconv(iconv_t cd, const std::string& in, std::string& out)
{
    out.resize(in.size() * 2);
    char* inPtr = const_cast<char*>(in.data());
    char* outPtr = out.data();
    size_t inLeft = in.size();
    size_t outLeft = out.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const bool whole = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1) && inLeft == 0;
    out.resize(out.size() - outLeft);
    return whole;
}

std::string Pair(uint16_t code) { return {char(code >> 8), char(code & 0xFF)}; }

// Codes whose character both sets hold and which the tables and iconv convert alike, both ways.
std::vector<uint16_t> CommonCodes(uint16_t first, uint16_t last)
{
    iconv_t toBig5 = iconv_open("BIG5", "GB2312");
    iconv_t toGb = iconv_open("GB2312", "BIG5");
    std::vector<uint16_t> codes;
    std::string big5, gb;
    for (uint32_t code = first; code <= last; ++code) {
        const std::string text = Pair(uint16_t(code));
        if (!Iconv(toBig5, text, big5) || big5.size() != 2 || !Iconv(toGb, big5, gb) || gb != text)
            continue;
        const uint32_t table = GBtoBig5(code);
        if (Pair(uint16_t(table)) == big5 && Big5toGB(table) == code)
            codes.push_back(uint16_t(code));
    }
    iconv_close(toBig5);
    iconv_close(toGb);
    return codes;
}

// The GB2312 text: a punctuation mark after every seventh hanzi, CR LF after 39 pairs.
const std::string& GbText()
{
    static const std::string text = [] {
        const std::vector<uint16_t> hanzi = CommonCodes(0xB0A1, 0xD7F9);
        const std::vector<uint16_t> marks = CommonCodes(0xA1A2, 0xA1A3); // 、。
        std::vector<uint16_t> comma = CommonCodes(0xA3AC, 0xA3AC);      // ，
        std::vector<uint16_t> punctuation = marks;
        punctuation.insert(punctuation.end(), comma.begin(), comma.end());
        std::string t;
        size_t h = 0, p = 0;
        int onLine = 0;
        while (t.size() + 2 <= kTextBytes) {
            const bool mark = !punctuation.empty() && onLine % 8 == 7;
            t += Pair(mark ? punctuation[p++ % punctuation.size()] : hanzi[h++ % hanzi.size()]);
            if (++onLine == kPairsPerLine && t.size() + 2 <= kTextBytes) {
                t += "\r\n";
                onLine = 0;
            }
        }
        return t;
    }();
    return text;
}

const std::string& Big5Text()
{
    static const std::string text = [] {
        std::string t = GbText();
        kavloglyph::GbToBig5Text(t.data(), t.size(), t.data());
        return t;
    }();
    return text;
}

void Throughput(benchmark::State& state, size_t bytes)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void WholeText(benchmark::State& state, const std::string& in, const std::string& expected,
               void (*convert)(const char*, size_t, char*))
{
    std::string out(in.size(), '\0');
    convert(in.data(), in.size(), out.data());
    if (out != expected) {
        state.SkipWithError("the conversion differs from iconv's");
        return;
    }
    for (auto _ : state) {
        convert(in.data(), in.size(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Throughput(state, in.size());
}

void GlibcIconv(benchmark::State& state, const std::string& in, const std::string& expected,
                const char* from, const char* to)
{
    iconv_t cd = iconv_open(to, from);
    std::string out;
    if (!Iconv(cd, in, out) || out != expected) {
        state.SkipWithError("iconv did not convert the whole text");
        iconv_close(cd);
        return;
    }
    std::string buffer(in.size() * 2, '\0');
    for (auto _ : state) {
        char* inPtr = const_cast<char*>(in.data());
        char* outPtr = buffer.data();
        size_t inLeft = in.size();
        size_t outLeft = buffer.size();
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft));
        benchmark::ClobberMemory();
    }
    iconv_close(cd);
    Throughput(state, in.size());
}

void GbToBig5Text(benchmark::State& state)
{
    WholeText(state, GbText(), Big5Text(), kavloglyph::GbToBig5Text);
}
BENCHMARK(GbToBig5Text)->Repetitions(5)->ReportAggregatesOnly(true);

void IconvGbToBig5(benchmark::State& state)
{
    GlibcIconv(state, GbText(), Big5Text(), "GB2312", "BIG5");
}
BENCHMARK(IconvGbToBig5)->Repetitions(5)->ReportAggregatesOnly(true);

void Big5ToGbText(benchmark::State& state)
{
    WholeText(state, Big5Text(), GbText(), kavloglyph::Big5ToGbText);
}
BENCHMARK(Big5ToGbText)->Repetitions(5)->ReportAggregatesOnly(true);

void IconvBig5ToGb(benchmark::State& state)
{
    GlibcIconv(state, Big5Text(), GbText(), "BIG5", "GB2312");
}
BENCHMARK(IconvBig5ToGb)->Repetitions(5)->ReportAggregatesOnly(true);

// The walk a caller did before the whole-text interface: one export call a pair.
void PerCodeGbToBig5(benchmark::State& state)
{
    const std::string& in = GbText();
    std::string out = in;
    for (auto _ : state) {
        for (size_t i = 0; i + 1 < in.size(); ++i) {
            const auto lead = static_cast<unsigned char>(in[i]);
            if (lead < 0x80) {
                out[i] = in[i];
                continue;
            }
            const uint32_t code = GBtoBig5(uint32_t(lead) << 8 | static_cast<unsigned char>(in[i + 1]));
            out[i] = char(code >> 8);
            out[i + 1] = char(code & 0xFF);
            ++i;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Throughput(state, in.size());
}
BENCHMARK(PerCodeGbToBig5)->Repetitions(5)->ReportAggregatesOnly(true);

const bool kRatios = kavlobench::AddRatio("GbToBig5Text", "IconvGbToBig5", "at least 3x") &&
                     kavlobench::AddRatio("Big5ToGbText", "IconvBig5ToGb", "at least 3x") &&
                     kavlobench::AddRatio("PerCodeGbToBig5", "IconvGbToBig5", "none, the walk it replaces");

} // namespace
