// TODO(K45): the button-use counts with their names and upload; until then every mark is
// recorded.
#include "terminal/web/BtnCountEx.h"

#include <mutex>

namespace {
std::mutex g_mutex;
std::set<int> g_used;
}

CBtnCountEx* CBtnCountEx::GetInstance()
{
    static CBtnCountEx counts;
    return &counts;
}

void CBtnCountEx::MarkUsed(int feature)
{
    std::lock_guard lock(g_mutex);
    g_used.insert(feature);
}

std::set<int> CBtnCountEx::Used() const
{
    std::lock_guard lock(g_mutex);
    return g_used;
}

void ResetBtnCountExForTests()
{
    std::lock_guard lock(g_mutex);
    g_used.clear();
}
