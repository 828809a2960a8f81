#pragma once
// CMultiLegsQueryDelivery: the multi-leg query page of the web services, opened from the
// low-price search panel. CBaseDelivery holds the window its deliveries report to. UI
// thread only.

#include "platform/MessageTarget.h"

class CBaseDelivery {
public:
    virtual ~CBaseDelivery() = default;
    void SetNotifyWnd(platform::TargetId target) { m_notifyWnd = target; }
    platform::TargetId NotifyWnd() const { return m_notifyWnd; }

private:
    platform::TargetId m_notifyWnd = platform::kNoTarget;
};

class CMultiLegsQueryDelivery : public CBaseDelivery {
public:
    static CMultiLegsQueryDelivery* GetInstance();
    // Opens the multi-leg query page.
    void OpenPage();
    // How often the page was asked to open (tests of callers).
    int OpenedPages() const { return m_openedPages; }

private:
    int m_openedPages = 0;
};

void ResetMultiLegsQueryDeliveryForTests();
