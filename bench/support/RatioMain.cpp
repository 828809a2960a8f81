// main() of a benchmark program with ratios: the console report as usual, then the ratios.
#include "BenchRatios.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct Ratio {
    std::string name;
    std::string reference;
    std::string goal;
};

std::vector<Ratio>& Ratios()
{
    static std::vector<Ratio> ratios;
    return ratios;
}

// The console report, keeping the real time per iteration of every run; with repetitions,
// the median of a benchmark's runs stands for it.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const double seconds = run.GetAdjustedRealTime() * TimeUnitSeconds(run.time_unit);
            const std::string name = WithoutRepeats(run.run_name.str());
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                m_seconds[name] = seconds;
                m_medians[name] = true;
            } else if (run.run_type == Run::RT_Iteration && !m_medians[name]) {
                m_seconds[name] = seconds;
            }
        }
    }

    void PrintRatios() const
    {
        for (const Ratio& ratio : Ratios()) {
            const auto name = m_seconds.find(ratio.name);
            const auto reference = m_seconds.find(ratio.reference);
            if (name == m_seconds.end() || reference == m_seconds.end() || name->second <= 0) {
                std::printf("ratio: %s against %s not measured\n", ratio.name.c_str(),
                            ratio.reference.c_str());
                continue;
            }
            std::printf("ratio: %s runs at %.2fx the speed of %s (goal: %s)\n", ratio.name.c_str(),
                        reference->second / name->second, ratio.reference.c_str(),
                        ratio.goal.c_str());
        }
        std::fflush(stdout);
    }

private:
    // A benchmark's name as registered: "Name/1448/repeats:5" is "Name/1448".
    static std::string WithoutRepeats(std::string name)
    {
        const size_t at = name.find("/repeats:");
        if (at != std::string::npos) {
            const size_t end = name.find('/', at + 1);
            name.erase(at, end == std::string::npos ? std::string::npos : end - at);
        }
        return name;
    }

    static double TimeUnitSeconds(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kNanosecond: return 1e-9;
        case benchmark::kMicrosecond: return 1e-6;
        case benchmark::kMillisecond: return 1e-3;
        case benchmark::kSecond: return 1;
        }
        return 1;
    }

    std::map<std::string, double> m_seconds;
    std::map<std::string, bool> m_medians;
};

} // namespace

bool kavlobench::AddRatio(const char* name, const char* reference, const char* goal)
{
    Ratios().push_back({name, reference, goal});
    return true;
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintRatios();
    return 0;
}
