#pragma once
// CEmdDelivery: the EMD pages of the web services, and the map of their open windows by page
// key ("HtmlWhiteScrEmd", "HtmlBlackScrEmd"). UI thread only.

#include <map>
#include <string>
#include <vector>

class CCommonHtmlDoc;

class CEmdDelivery {
public:
    static CEmdDelivery* GetInstance();
    void AddHtmlDoc(const std::string& key, CCommonHtmlDoc* doc) { m_docs[key] = doc; }
    CCommonHtmlDoc* FindHtmlDoc(const std::string& key) const;
    // Removes the entry that holds `doc`; true when there was one.
    bool RemoveHtmlDoc(CCommonHtmlDoc* doc);
    bool HasHtmlDoc(CCommonHtmlDoc* doc) const;

    // The EMD page under `pageKey` for a PNR and its airline; `seat` for a pre-paid seat,
    // else pre-paid baggage. TODO(K49): the page itself; until then each request is kept.
    struct PageRequest {
        std::string pageKey, pnr, airline;
        bool seat = false;
    };
    void OpenEmdPage(const std::string& pageKey, const std::string& pnr, const std::string& airline, bool seat)
    {
        m_requests.push_back({pageKey, pnr, airline, seat});
    }
    const std::vector<PageRequest>& PageRequests() const { return m_requests; }

private:
    std::map<std::string, CCommonHtmlDoc*> m_docs;
    std::vector<PageRequest> m_requests;
};

void ResetEmdDeliveryForTests();
