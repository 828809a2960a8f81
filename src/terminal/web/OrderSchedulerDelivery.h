#pragma once
// COrderSchedulerDelivery: the order scheduler's page of the web services. UI thread only.

class CCommonHtmlDoc;

class COrderSchedulerDelivery {
public:
    static COrderSchedulerDelivery* GetInstance();
    // The page's window (none: null).
    void SetHtmlDoc(CCommonHtmlDoc* doc) { m_htmlDoc = doc; }
    CCommonHtmlDoc* GetHtmlDoc() const { return m_htmlDoc; }

private:
    CCommonHtmlDoc* m_htmlDoc = nullptr;
};

void ResetOrderSchedulerDeliveryForTests();
