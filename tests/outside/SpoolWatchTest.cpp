// The port watcher loaded by name, as the terminal loads it.
#include "outside/Config/PrintConfigFile.h"
#include "outside/SpoolWatch/SpoolWatch.h"
#include "platform/Module.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<int> g_states{0};
int OnState(int, int state, int) { g_states = 100 + state; return 0; }

struct Calls {
    platform::Module module{"SpoolWatch"};
    SV_AddTaskFunction add = module.Get<int(const char*, int*, SV_TaskCallback)>("SV_AddTask");
    SV_QueryTaskFunction query = module.Get<int(int, int*, int*)>("SV_QueryTask");
    SV_DeleteTaskFunction remove = module.Get<int(int)>("SV_DeleteTask");
    SV_TicketPrintFunction print = module.Get<int(const unsigned char*, int, const char*, const void*,
                                                  SV_JobCallback, int, int*, int)>("SV_TicketPrint");
    SV_IOCheckFunction check = module.Get<int()>("SV_IOCheck");
};

struct PortCase {
    const char* name;
    const char* port;
    int result;
};

class AddTask : public testing::TestWithParam<PortCase> {};

TEST_P(AddTask, KnownPortsOnly)
{
    Calls calls;
    ASSERT_TRUE(calls.add && calls.query && calls.remove && calls.print && calls.check) << calls.module.Error();
    int id = 0;
    EXPECT_EQ(calls.add(GetParam().port, &id, &OnState), GetParam().result);
    if (GetParam().result == SV_OK) {
        EXPECT_GT(id, 0);
        int busy = -1, value = -1;
        EXPECT_EQ(calls.query(id, &busy, &value), SV_OK);
        EXPECT_TRUE(busy == 0 || busy == 1);
        // The watcher reports the state once from its own thread.
        EXPECT_TRUE(testsupport::WaitUntil([] { return g_states >= 100; }));
        EXPECT_EQ(calls.remove(id), SV_OK);
        EXPECT_EQ(calls.remove(id), SV_ERR_ID);
    }
}

INSTANTIATE_TEST_SUITE_P(SpoolWatch, AddTask,
    testing::Values(PortCase{"Com1", "COM1", SV_OK}, PortCase{"Lpt4", "LPT4", SV_OK},
                    PortCase{"Com5", "COM5", SV_ERR_PORT}, PortCase{"Empty", "", SV_ERR_PORT},
                    PortCase{"Lower", "com1", SV_ERR_PORT}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpoolWatch, PrintRefusesBadInput)
{
    Calls calls;
    int job = 0;
    const unsigned char data[] = {'x'};
    EXPECT_EQ(calls.print(nullptr, 1, "LPT1", nullptr, nullptr, 100, &job, 0), SV_ERR_BUFFER);
    EXPECT_EQ(calls.print(data, 0, "LPT1", nullptr, nullptr, 100, &job, 0), SV_ERR_BUFFER);
    EXPECT_EQ(calls.print(data, 1, "PRN", nullptr, nullptr, 100, &job, 0), SV_ERR_PORT);
    EXPECT_EQ(calls.query(999, nullptr, nullptr), SV_ERR_ID);
    EXPECT_EQ(calls.check(), 1);
}

} // namespace

namespace {

struct TaskEvent {
    int task;
    int state;
};

std::mutex g_eventMutex;
std::vector<TaskEvent> g_taskEvents;
int OnTaskState(int task, int state, int)
{
    std::lock_guard lock(g_eventMutex);
    g_taskEvents.push_back({task, state});
    return 0;
}

bool SawState(int task, int state)
{
    std::lock_guard lock(g_eventMutex);
    return std::any_of(g_taskEvents.begin(), g_taskEvents.end(),
                       [&](const TaskEvent& e) { return e.task == task && e.state == state; });
}

struct Completion {
    std::atomic<int> calls{0};
    std::atomic<int> task{-1};
    std::atomic<int> code{99};
    std::thread::id thread;
    // Each test that prints starts from no completion seen.
    void Reset()
    {
        calls = 0;
        task = -1;
        code = 99;
        thread = {};
    }
};
Completion g_completion;
void OnJobDone(int task, int code, char* text)
{
    g_completion.thread = std::this_thread::get_id();
    g_completion.task = task;
    g_completion.code = code;
    std::free(text);
    ++g_completion.calls;
}

TEST(SpoolWatch, PrintToAFifoNamedInPrintConfigCompletesOnceOnAnotherThread)
{
    g_completion.Reset();
    const std::string fifo = testsupport::MakeTempFolder("port") + "/printer";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    testsupport::WriteFile(PrintConfigPath(), "[Ports]\nTKT1=" + fifo + "\n");
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    Calls calls;
    int task = 0;
    ASSERT_EQ(calls.add("TKT1", &task, &OnTaskState), SV_OK);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return SawState(task, 0); }));

    // More than the FIFO holds, so the job is still being written until the reader reads.
    std::string job(200000, 'T');
    job.back() = '\f';
    int handle = 0;
    ASSERT_EQ(calls.print(reinterpret_cast<const unsigned char*>(job.data()), static_cast<int>(job.size()), "TKT1",
                          nullptr, &OnJobDone, 5000, &handle, 0),
              SV_OK);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return SawState(task, 2); }));
    int busy = -1;
    EXPECT_EQ(calls.query(task, &busy, nullptr), SV_OK);
    EXPECT_NE(busy, 0);

    std::string received;
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        char buffer[65536];
        ssize_t n;
        while ((n = read(reader, buffer, sizeof buffer)) > 0) {
            received.append(buffer, static_cast<size_t>(n));
        }
        return received.size() >= job.size() && g_completion.calls > 0;
    }));
    EXPECT_EQ(received, job);
    EXPECT_EQ(g_completion.calls, 1);
    EXPECT_EQ(g_completion.code, SV_OK);
    EXPECT_EQ(g_completion.task, task);
    EXPECT_NE(g_completion.thread, std::this_thread::get_id());
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        int state = -1;
        calls.query(task, &state, nullptr);
        return state == 0;
    }));
    EXPECT_EQ(calls.remove(task), SV_OK);
    close(reader);
    EXPECT_EQ(g_completion.calls, 1);
}

TEST(SpoolWatch, FifoWithoutReaderFailsTheJobOnce)
{
    g_completion.Reset();
    const std::string fifo = testsupport::MakeTempFolder("port") + "/printer";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    testsupport::WriteFile(PrintConfigPath(), "[Ports]\nLPT1=" + fifo + "\n");
    Calls calls;
    const unsigned char data[] = {'x', '\f'};
    int handle = 0;
    ASSERT_EQ(calls.print(data, 2, "LPT1", nullptr, &OnJobDone, 100, &handle, 0), SV_OK);
    EXPECT_TRUE(testsupport::WaitUntil([] { return g_completion.calls > 0; }));
    EXPECT_EQ(g_completion.code, SV_ERR_NOT_READY);
    EXPECT_EQ(g_completion.task, 0);  // no task watches that port
}

// A caller may free the library as soon as a job's end is reported, as the printing program
// does when it closes; the job's thread then still returns through the library's code.
std::atomic<bool> g_ended{false};
std::atomic<bool> g_freed{false};
void OnJobEndAwaitingTheFree(int, int, char* text)
{
    std::free(text);
    g_ended = true;
    for (int i = 0; i < 500 && !g_freed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST(SpoolWatch, AJobThreadStillEndingWhenTheLibraryIsFreedRunsOnSafely)
{
    const std::string fifo = testsupport::MakeTempFolder("port") + "/printer";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    testsupport::WriteFile(PrintConfigPath(), "[Ports]\nLPT1=" + fifo + "\n");
    std::string path;
    {
        Calls calls;
        path = calls.module.Path();
        const unsigned char data[] = {'x', '\f'};
        int handle = 0;
        ASSERT_EQ(calls.print(data, 2, "LPT1", nullptr, &OnJobEndAwaitingTheFree, 100, &handle, 0), SV_OK);
        ASSERT_TRUE(testsupport::WaitUntil([] { return g_ended.load(); }));
    }
    g_freed = true;
    // An unloaded library would crash the job's thread here, on its way back from the callback.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    void* still = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    EXPECT_NE(still, nullptr) << "the library was unloaded while a job's thread could still run in it";
    if (still) {
        dlclose(still);
    }
}

TEST(SpoolWatch, MappedFileIsMadeAndAppended)
{
    g_completion.Reset();
    const std::string file = testsupport::MakeTempFolder("port") + "/out.prn";
    testsupport::WriteFile(PrintConfigPath(), "[Ports]\nFILE=" + file + "\n");
    Calls calls;
    const unsigned char data[] = {'A', 'B', '\f'};
    int handle = 0;
    for (int i = 1; i <= 2; ++i) {
        ASSERT_EQ(calls.print(data, 3, "FILE", nullptr, &OnJobDone, 1000, &handle, 0), SV_OK);
        EXPECT_TRUE(testsupport::WaitUntil([i] { return g_completion.calls == i; }));
        EXPECT_EQ(g_completion.code, SV_OK);
    }
    EXPECT_EQ(testsupport::ReadFile(file), "AB\fAB\f");
}

} // namespace
