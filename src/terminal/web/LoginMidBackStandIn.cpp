// TODO(K49): the back-office login; until then it is logged in only when a test says so,
// keeps its address and page and counts its starts.
#include "terminal/web/LoginMidBack.h"

namespace {
bool g_loggedIn = false;
std::string g_baseUrl;
int g_starts = 0;
CHtmlPanelDoc* g_htmlDoc = nullptr;
std::string g_userId, g_serialNo;
} // namespace

CLoginMidBack* CLoginMidBack::GetInstance()
{
    static CLoginMidBack login;
    return &login;
}

bool CLoginMidBack::IsLoggedIn() const { return g_loggedIn; }

void CLoginMidBack::SetLoggedInForTests(bool loggedIn) { g_loggedIn = loggedIn; }

void CLoginMidBack::SetBaseUrl(const std::string& url) { g_baseUrl = url; }

const std::string& CLoginMidBack::GetBaseUrl() const { return g_baseUrl; }

// The login thread comes with K49; the stand-in counts the starts.
void CLoginMidBack::Start() { ++g_starts; }

int CLoginMidBack::Starts() const { return g_starts; }

void CLoginMidBack::SetHtmlDoc(CHtmlPanelDoc* doc) { g_htmlDoc = doc; }

CHtmlPanelDoc* CLoginMidBack::GetHtmlDoc() const { return g_htmlDoc; }

const std::string& CLoginMidBack::GetUserId() const { return g_userId; }

const std::string& CLoginMidBack::GetSerialNo() const { return g_serialNo; }

void CLoginMidBack::SetLoginForTests(const std::string& userId, const std::string& serialNo)
{
    g_userId = userId;
    g_serialNo = serialNo;
}

void ResetLoginMidBackForTests()
{
    g_userId.clear();
    g_serialNo.clear();
    g_loggedIn = false;
    g_baseUrl.clear();
    g_starts = 0;
    g_htmlDoc = nullptr;
}
