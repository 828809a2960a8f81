// TODO(K49): the back-office login; until then it is logged in only when a test says so.
#include "terminal/web/LoginMidBack.h"

namespace {
bool g_loggedIn = false;
}

CLoginMidBack* CLoginMidBack::GetInstance()
{
    static CLoginMidBack login;
    return &login;
}

bool CLoginMidBack::IsLoggedIn() const { return g_loggedIn; }

void CLoginMidBack::SetLoggedInForTests(bool loggedIn) { g_loggedIn = loggedIn; }

void ResetLoginMidBackForTests() { g_loggedIn = false; }
