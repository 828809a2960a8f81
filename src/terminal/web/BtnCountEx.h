#pragma once
// CBtnCountEx: six marks for features switched off or not used during a session, by index:
// 0 web panels not opened, 1 right function bar closed, 2 colour screen display off, 3
// command tips off, 4 no web-panel function item used, 5 no command parsing used. The frame
// sets all six (ResetUnused), feature code takes a mark away when the feature is used
// (MarkUsed), and the marks still standing become counts of the statistics manager before
// an upload (CountUnused). Its mutex is taken before the manager's, never the other way.
// Names are GBK. Thread-safe.

#include <mutex>
#include <set>
#include <string>

class CBtnCountEx {
public:
    static constexpr int kMarkCount = 6;

    // The single object; its creation gives the statistics manager the application.
    static CBtnCountEx* GetInstance();
    // The mark names by index (GBK); empty outside 0-5.
    static std::string MarkName(int index);

    void ResetUnused();
    // One count for every mark standing, in name order.
    void CountUnused();
    // Takes away the mark of index 0-5; other indexes do nothing.
    void MarkUsed(int index);
    // Whether the mark of index 0-5 stands.
    bool IsStanding(int index) const;

private:
    mutable std::mutex m_mutex;
    std::set<std::string> m_names;
};

void ResetBtnCountExForTests();
