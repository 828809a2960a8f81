#pragma once
// CEmdDelivery: the EMD pages of the web services, and the map of their open windows by page
// key ("HtmlWhiteScrEmd", "HtmlBlackScrEmd"). UI thread only.

#include <map>
#include <string>

class CCommonHtmlDoc;

class CEmdDelivery {
public:
    static CEmdDelivery* GetInstance();
    void AddHtmlDoc(const std::string& key, CCommonHtmlDoc* doc) { m_docs[key] = doc; }
    CCommonHtmlDoc* FindHtmlDoc(const std::string& key) const;
    // Removes the entry that holds `doc`; true when there was one.
    bool RemoveHtmlDoc(CCommonHtmlDoc* doc);
    bool HasHtmlDoc(CCommonHtmlDoc* doc) const;

private:
    std::map<std::string, CCommonHtmlDoc*> m_docs;
};

void ResetEmdDeliveryForTests();
