// The port watcher loaded by name, as the terminal loads it.
#include "outside/SpoolWatch/SpoolWatch.h"
#include "platform/Module.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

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
