// Reading the further users of a 1 MiB user record ("MUSEREXINFO" of 1000 users, the most a
// configuration holds): each sub-record is read once, so the read is linear in the file.
#include "terminal/records/FileOpertor.h"
#include "terminal/records/RecordWalk.h"
#include "settings/SetupStore.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class BenchHost : public ConfigHost {
public:
    std::string GetVersionNumber() const override { return "3.9.8.10"; }
    WebSettings GetWebSettings() const override { return {}; }
    void SetWebSettings(const WebSettings&) override {}
    std::string GetServerListText() const override { return {}; }
    void SetServerListText(const std::string&) override {}
    void SetListedServerPort(const std::string&, int) override {}
    std::string OrderServiceHost() const override { return "orders.test"; }
};

std::string Record(const std::string& name, const std::string& value)
{
    return records::RecordHeaderText(name, value.size()) + value;
}

std::string Items(const std::vector<std::pair<std::string, std::string>>& items)
{
    std::string text;
    for (const auto& [key, value] : items) {
        text += records::MakeItem(key, value);
    }
    return text;
}

// A file of `count` further users of about 1 KiB each.
std::string MakeFile(int count)
{
    static char name[] = "/tmp/usersbench-XXXXXX";
    if (!mkdtemp(name)) {
        std::abort();
    }
    std::atexit([] { std::filesystem::remove_all(name); });
    setenv("XDG_CONFIG_HOME", name, 1);
    std::string head = "[" + std::to_string(count) + ",";
    std::string nested = Record("MUSEREXCOUNT", head + std::to_string(head.size()) + "]\n");
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(3 + i);
        nested += Record("MUSER_PROXY" + n, Items({{"ProxyName", "proxy" + n}, {"ServerPort", "1080\n8080\n"}}));
        nested += Record("MUSER_KAVLO" + n, Items({{"ServerName", "h1.example.test\n"}, {"ServerPort", "350"},
                                                   {"UserName", "user" + n}, {"Password", "pw"},
                                                   {"SavePassword", "1"}, {"CertiMode", "0"},
                                                   {"UseProxy", "0"}, {"Encrypted", "0"}, {"ServerNo", "0"},
                                                   {"UserMrak", std::string(640, 'r')}}));
        nested += Record("MUSER_MAIL" + n, Items({{"ServerName", "mail" + n}, {"ServerPort", "25"}}));
        nested += Record("MUSER_DB" + n, Items({{"DataSourceName", "dsn" + n}, {"TableName", "t"}}));
    }
    const std::string path = std::string(name) + "/users.cfg";
    std::ofstream(path, std::ios::binary) << Record("VERSION", "3.9.8.10") << Record("MUSEREXINFO", nested);
    return path;
}

void BM_ReadFurtherUsers(benchmark::State& state)
{
    static BenchHost host;
    FileOpertor::SetConfigHost(&host);
    static const std::string path = MakeFile(static_cast<int>(state.range(0)));
    FileOpertor* files = FileOpertor::GetInstance();
    for (auto _ : state) {
        std::vector<EXTERNAL_USER_INFO> users;
        if (!files->ReadExternalUsers(users, path.c_str()) || users.size() != static_cast<size_t>(state.range(0))) {
            state.SkipWithError("users not read");
            break;
        }
        benchmark::DoNotOptimize(users.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
}

} // namespace

BENCHMARK(BM_ReadFurtherUsers)->Arg(1000)->Unit(benchmark::kMillisecond);
