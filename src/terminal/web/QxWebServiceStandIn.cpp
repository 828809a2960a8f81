// TODO(K46): the web-terminal service; until then no user signs in through it (server kind
// -1) and the switches start at 1 and keep what Set stores.
#include "terminal/web/QxWebService.h"

namespace {

std::array<int, QxFunctionSwitches::kCount> g_switches = [] {
    std::array<int, QxFunctionSwitches::kCount> all{};
    all.fill(1);
    return all;
}();
std::string g_serviceUser;

} // namespace

void QxFunctionSwitches::Set(const std::array<int, kCount>& values) { g_switches = values; }

int QxFunctionSwitches::Get(int type)
{
    return type >= 1 && type <= kCount ? g_switches[type - 1] : 0;
}

CQxWebService* CQxWebService::GetInstance()
{
    static CQxWebService service;
    return &service;
}

bool CQxWebService::CheckServerHost(const std::string& userName) const
{
    return !g_serviceUser.empty() && userName == g_serviceUser;
}

int CQxWebService::IsFunctionEnabled(int type) const { return QxFunctionSwitches::Get(type); }

void CQxWebService::SetServiceUserForTests(const std::string& userName) { g_serviceUser = userName; }

void ResetQxWebServiceForTests()
{
    g_serviceUser.clear();
    g_switches.fill(1);
    CQxWebService& service = *CQxWebService::GetInstance();
    service.SetLoggedIn(false);
    service.SetReady(false);
    service.SetReLogin(false);
}
