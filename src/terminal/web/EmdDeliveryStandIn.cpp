// TODO(K49): the EMD token run and page opening; until then only the page map is kept.
#include "terminal/web/EmdDelivery.h"

#include <algorithm>

namespace {
CEmdDelivery* g_instance = nullptr;
}

CEmdDelivery* CEmdDelivery::GetInstance()
{
    // Creation on first use takes no lock, so calls must stay on one thread.
    if (!g_instance)
        g_instance = new CEmdDelivery;
    return g_instance;
}

CCommonHtmlDoc* CEmdDelivery::FindHtmlDoc(const std::string& key) const
{
    auto it = m_docs.find(key);
    return it == m_docs.end() ? nullptr : it->second;
}

bool CEmdDelivery::RemoveHtmlDoc(CCommonHtmlDoc* doc)
{
    // The map is keyed by page, so the document is searched by value. One entry goes per call: a
    // document held under two keys needs two calls.
    auto it = std::find_if(m_docs.begin(), m_docs.end(), [doc](const auto& entry) { return entry.second == doc; });
    if (it == m_docs.end())
        return false;
    m_docs.erase(it);
    return true;
}

bool CEmdDelivery::HasHtmlDoc(CCommonHtmlDoc* doc) const
{
    return std::any_of(m_docs.begin(), m_docs.end(), [doc](const auto& entry) { return entry.second == doc; });
}

void ResetEmdDeliveryForTests()
{
    // Deletes the map but not the documents, which it holds as plain pointers.
    delete g_instance;
    g_instance = nullptr;
}
