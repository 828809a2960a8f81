/*
 * Keeps a set of mark names and turns those left into statistics counts. ResetUnused fills the
 * set, MarkUsed removes names by index, and CountUnused reports the rest. One mutex guards the
 * set, another the creation of the single object, whose set is empty until ResetUnused runs.
 */
#include "terminal/web/BtnCountEx.h"

#include "terminal/web/FuncStatManager.h"
#include "terminal/web/WebHost.h"

#include "platform/Text.h"

#include <array>
#include <memory>

namespace {

std::unique_ptr<CBtnCountEx> g_instance;
std::mutex g_instanceMutex;

const std::array<std::string, CBtnCountEx::kMarkCount>& Names()
{
    static const std::array<std::string, CBtnCountEx::kMarkCount> names = {
        platform::Utf8ToGbk("关闭白屏"),     platform::Utf8ToGbk("关闭右边栏"),
        platform::Utf8ToGbk("关闭彩屏显示"), platform::Utf8ToGbk("关闭指令提示"),
        platform::Utf8ToGbk("未使用白屏功能项"), platform::Utf8ToGbk("未使用指令解析"),
    };
    return names;
}

} // namespace

CBtnCountEx* CBtnCountEx::GetInstance()
{
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance) {
        g_instance = std::make_unique<CBtnCountEx>();
        if (WebHost* app = GetWebHost())
            CFuncStatManager::GetInstance()->SetSettings(app);
    }
    return g_instance.get();
}

std::string CBtnCountEx::MarkName(int index)
{
    return index >= 0 && index < kMarkCount ? Names()[index] : std::string();
}

void CBtnCountEx::ResetUnused()
{
    std::lock_guard lock(m_mutex);
    // The set drops duplicates, so a repeated reset still leaves six marks.
    m_names.insert(Names().begin(), Names().end());
}

// Leaves the marks standing, so a second call counts them again.
void CBtnCountEx::CountUnused()
{
    std::lock_guard lock(m_mutex);
    for (const std::string& name : m_names)
        CFuncStatManager::GetInstance()->AddCount(name);
}

void CBtnCountEx::MarkUsed(int index)
{
    // Checked first because the index goes straight into the array.
    if (index < 0 || index >= kMarkCount)
        return;
    std::lock_guard lock(m_mutex);
    m_names.erase(Names()[index]);
}

bool CBtnCountEx::IsStanding(int index) const
{
    if (index < 0 || index >= kMarkCount)
        return false;
    std::lock_guard lock(m_mutex);
    return m_names.count(Names()[index]) != 0;
}

void ResetBtnCountExForTests()
{
    std::lock_guard lock(g_instanceMutex);
    // Pointers from an earlier GetInstance are invalid after this.
    g_instance.reset();
}
