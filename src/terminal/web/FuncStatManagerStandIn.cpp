// TODO(K45): the statistics manager with its settings, user id and upload; until then
// every count is recorded.
#include "terminal/web/FuncStatManager.h"

#include <mutex>

namespace {
std::mutex g_mutex;
std::map<std::string, int> g_counts;
}

CFuncStatManager* CFuncStatManager::GetInstance()
{
    static CFuncStatManager manager;
    return &manager;
}

void CFuncStatManager::AddCount(const std::string& name)
{
    std::lock_guard lock(g_mutex);
    ++g_counts[name];
}

std::map<std::string, int> CFuncStatManager::Counts() const
{
    std::lock_guard lock(g_mutex);
    return g_counts;
}

void ResetFuncStatManagerForTests()
{
    std::lock_guard lock(g_mutex);
    g_counts.clear();
}
