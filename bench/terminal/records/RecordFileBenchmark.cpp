// Replacing a record in a 1 MiB file (walked in memory) and an 11 MiB file (walked as a
// stream), next to a plain copy of the same file: a replace should cost about one copy.
#include "terminal/records/FileOpertor.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::string& Folder()
{
    static const std::string* folder = [] {
        static char name[] = "/tmp/recordbench-XXXXXX";
        if (!mkdtemp(name)) {
            std::abort();
        }
        std::atexit([] { std::filesystem::remove_all(name); });
        setenv("XDG_CONFIG_HOME", name, 1);
        return new std::string(name);
    }();
    return *folder;
}

std::string MakeFile(size_t mebibytes)
{
    const std::string path = Folder() + "/bench" + std::to_string(mebibytes) + ".cfg";
    std::string filler(mebibytes * 1024 * 1024, 'f');
    std::ofstream(path, std::ios::binary)
        << "{{VERSION,7}}\r\n3.9.0.0{{FILLER," << filler.size() << "}}\r\n" << filler
        << "{{LANGINFO,1}}\r\n0";
    return path;
}

void BM_ReplaceRecord(benchmark::State& state)
{
    const std::string path = MakeFile(static_cast<size_t>(state.range(0)));
    FileOpertor* files = FileOpertor::GetInstance();
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        if (!files->ReplaceRecord("LANGINFO", flip ? "1" : "2", path.c_str())) {
            state.SkipWithError("replace failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
}

void BM_CopyFile(benchmark::State& state)
{
    const std::string path = MakeFile(static_cast<size_t>(state.range(0)));
    const std::string copy = path + ".copy";
    for (auto _ : state) {
        std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
}

// The same copy made durable, as a replace must be before it renames over the file.
void BM_CopyFileSynced(benchmark::State& state)
{
    const std::string path = MakeFile(static_cast<size_t>(state.range(0)));
    const std::string copy = path + ".copy";
    for (auto _ : state) {
        std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
        int fd = open(copy.c_str(), O_RDONLY);
        fsync(fd);
        close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
}

} // namespace

BENCHMARK(BM_CopyFileSynced)->Arg(1)->Arg(11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceRecord)->Arg(1)->Arg(11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyFile)->Arg(1)->Arg(11)->Unit(benchmark::kMillisecond);
