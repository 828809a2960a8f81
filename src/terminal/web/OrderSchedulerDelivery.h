#pragma once
// COrderSchedulerDelivery: the order scheduler's page of the web services. UI thread only.

class CCommonHtmlDoc;

class COrderSchedulerDelivery {
public:
    static COrderSchedulerDelivery* GetInstance();
    // The page's window (none: null).
    void SetHtmlDoc(CCommonHtmlDoc* doc) { m_htmlDoc = doc; }
    CCommonHtmlDoc* GetHtmlDoc() const { return m_htmlDoc; }
    // The back-office order page from the back-end login, the previous one closed first.
    // TODO(K49): the page itself; until then the requests are counted.
    void OpenPage() { ++m_pageRequests; }
    int PageRequests() const { return m_pageRequests; }

private:
    CCommonHtmlDoc* m_htmlDoc = nullptr;
    int m_pageRequests = 0;
};

void ResetOrderSchedulerDeliveryForTests();
