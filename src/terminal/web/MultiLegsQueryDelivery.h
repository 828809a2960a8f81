#pragma once
// CMultiLegsQueryDelivery: the multi-leg query page of the web services, opened from the
// low-price search panel. UI thread only.

#include "terminal/web/BaseDelivery.h"

class CCommonHtmlDoc;

class CMultiLegsQueryDelivery : public CBaseDelivery {
public:
    static CMultiLegsQueryDelivery* GetInstance();
    // Opens the multi-leg query page.
    void OpenPage();
    // How often the page was asked to open (tests of callers).
    int OpenedPages() const { return m_openedPages; }
    // The page's window (none: null).
    void SetHtmlDoc(CCommonHtmlDoc* doc) { m_htmlDoc = doc; }
    CCommonHtmlDoc* GetHtmlDoc() const { return m_htmlDoc; }

private:
    int m_openedPages = 0;
    CCommonHtmlDoc* m_htmlDoc = nullptr;
};

void ResetMultiLegsQueryDeliveryForTests();
