// The receive path of the host link: a 513 KB stream of mixed host packets handed to the
// transport's own code in reads of 100, 1448 (one TCP segment) and 65536 bytes, through a
// stand-in connection in the same process, beside a memcpy of the same reads and the codec's
// reassembly alone. After the runs it prints each median CPU time as a multiple of the memcpy's.
#include "transport/AirTunnel.h"
#include "transport/LinkChannel.h"
#include "transport/MatipCodec.h"
#include "transport/MatipVendor.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A connection that drops what it is sent and hands over the reads it is fed, on the thread
// that feeds them (which stands for the I/O thread).
class StandInChannel final : public airtunnel::LinkChannel {
public:
    explicit StandInChannel(proxygate::Events events) : m_events(std::move(events)) {}
    void Open(const std::string&, uint16_t, const proxygate::ProxySettings&, bool) override {}
    bool Send(std::string_view) override { return true; }
    bool Post(std::function<void()>) override { return false; }
    void Connected() { m_events.connected(); }
    void Close() override
    {
        if (!std::exchange(m_closed, true)) {
            m_events.closed();
        }
    }
    void Feed(std::string_view bytes) { m_events.received(bytes); }

private:
    proxygate::Events m_events;
    bool m_closed = false;
};

std::string Frame(size_t size, char fill)
{
    std::string frame = "\x01\x1A\x03\x21\x02";
    frame.resize(size - 1, fill);
    return frame + "\x03";
}

// Host replies of a full screen, of a few rows and of one line, with a server text and a log
// mark among them, in turn.
const std::string& MixedStream()
{
    static const std::string stream = [] {
        std::string s;
        for (int round = 0; s.size() < 513 * 1024; ++round) {
            char fill = static_cast<char>('A' + round % 26);
            s += *matip::BuildData(Frame(1930, fill), 0, 1);
            s += *matip::BuildData(Frame(420, fill), 0x1A, 2);
            s += *matip::BuildData(Frame(96, fill), 0, 1);
            s += *matip::BuildPacket(matip::kVendorServerText, std::string(60, fill) + '\0');
            s += *matip::BuildData(Frame(1200, fill), 0, 1);
            s += *matip::BuildData(Frame(640, fill), 0x1A, 2);
            s += *matip::BuildPacket(matip::kVendorLogMark, "");
            s += *matip::BuildData(Frame(1930, fill), 0, 1);
        }
        return s;
    }();
    return stream;
}

size_t g_received = 0;

void Receive(const unsigned char* block, int length)
{
    g_received += static_cast<size_t>(length) + block[length - 1];
}

// The link as the terminal has it: initialised with the preset, connected, sessions up.
StandInChannel& UpLink()
{
    static StandInChannel* channel = [] {
        StandInChannel* made = nullptr;
        airtunnel::SetChannelFactory([&made](proxygate::Events events) {
            auto c = std::make_shared<StandInChannel>(std::move(events));
            made = c.get();
            return c;
        });
        static std::vector<uint8_t> record(airtunnel::kLinkRecordSize);
        record[airtunnel::kPresetFlagOffset] = 1;
        AirTunnelInit(record.data(), Receive);
        AirTunnelConnect("127.0.0.1:3350", "AGENT", nullptr, nullptr, 0);
        made->Connected();
        made->Feed(matip::BuildOpenConfirm(0, std::string("\0\0\0\x1A\x03", 5)));
        return made;
    }();
    return *channel;
}

template <typename Read>
void ForEachRead(benchmark::State& state, Read&& read)
{
    const std::string& stream = MixedStream();
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        for (size_t at = 0; at < stream.size(); at += size) {
            read(std::string_view(stream).substr(at, size));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

void ReceivePath(benchmark::State& state)
{
    StandInChannel& channel = UpLink();
    g_received = 0;
    ForEachRead(state, [&](std::string_view read) { channel.Feed(read); });
    benchmark::DoNotOptimize(g_received);
    if (g_received == 0) {
        state.SkipWithError("the link handed out no blocks");
    }
}

void CodecAlone(benchmark::State& state)
{
    matip::Reassembler reassembler;
    size_t packets = 0;
    ForEachRead(state, [&](std::string_view read) {
        reassembler.Feed(read, [&](const matip::Packet& p) { packets += p.body.size(); });
    });
    benchmark::DoNotOptimize(packets);
}

void Memcpy(benchmark::State& state)
{
    std::vector<char> buffer(65536);
    ForEachRead(state, [&](std::string_view read) {
        std::memcpy(buffer.data(), read.data(), read.size());
        benchmark::ClobberMemory();
    });
}

BENCHMARK(ReceivePath)->Arg(100)->Arg(1448)->Arg(65536);
BENCHMARK(CodecAlone)->Arg(100)->Arg(1448)->Arg(65536);
BENCHMARK(Memcpy)->Arg(100)->Arg(1448)->Arg(65536);

// The console report, then every time as a multiple of the memcpy of the same reads.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions the median stands for the run.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") {
                continue;
            }
            std::string name = run.run_name.str();
            size_t slash = name.find('/');
            m_times[name.substr(slash + 1)][name.substr(0, slash)] = run.GetAdjustedCPUTime();
        }
    }
    void PrintRatios() const
    {
        for (const auto& [read, times] : m_times) {
            auto base = times.find("Memcpy");
            if (base == times.end() || base->second <= 0) {
                continue;
            }
            for (const char* name : {"ReceivePath", "CodecAlone"}) {
                auto t = times.find(name);
                if (t != times.end()) {
                    std::printf("%-12s / memcpy at %5s-byte reads: %.2fx\n", name, read.c_str(), t->second / base->second);
                }
            }
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> m_times; // read size -> name -> time
};

} // namespace

int main(int argc, char** argv)
{
    // Medians of interleaved repetitions by default: one pass after another drifts with the
    // load of the machine. Options given on the command line come later and win.
    std::vector<char*> args{argv[0]};
    std::string defaults[] = {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
                              "--benchmark_report_aggregates_only=true"};
    for (std::string& d : defaults) {
        args.push_back(d.data());
    }
    args.insert(args.end(), argv + 1, argv + argc);
    args.push_back(nullptr);
    argc = static_cast<int>(args.size()) - 1;
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
