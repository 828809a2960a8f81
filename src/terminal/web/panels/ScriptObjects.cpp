/*
 * Holds the process-wide objects that web pages call and carries their calls on to the application
 * or to the window behind the page. Until SetScriptHost has been given a host, GetExePath returns
 * an empty text and Send2Kavlo logs its lines but sends nothing. Send2Kavlo settles session and
 * text from the argument count, then Send2KavloCommand decides which text is handed on.
 */
#include "terminal/web/panels/ScriptObjects.h"

#include "terminal/web/panels/LccLog.h"

#include "platform/browser/BrowserView.h"
#include "platform/qt/TextQt.h"

#include <QCoreApplication>

#include <algorithm>
#include <cctype>

namespace {
IScriptHost* g_host = nullptr;
CImpIDispatch g_custDisp;
CImpIDispatch2 g_loginDisp;
CImpIDispatchNoErr g_noErrDisp;
CStyleImpIDispatch g_styleDisp;
} // namespace

void SetScriptHost(IScriptHost* host) { g_host = host; }
IScriptHost* ScriptHost() { return g_host; }

CImpIDispatch& CustDisp() { return g_custDisp; }
CImpIDispatch2& LoginDisp() { return g_loginDisp; }
CImpIDispatchNoErr& NoErrDisp() { return g_noErrDisp; }
CStyleImpIDispatch& StyleDisp() { return g_styleDisp; }

void ResetScriptObjectsForTests()
{
    g_custDisp.SetHost(nullptr);
    g_loginDisp.SetHost(nullptr);
    g_noErrDisp.SetHost(nullptr);
}

// Only the test copy is trimmed and upper-cased, so an accepted text keeps its blanks and case:
// (3, " da1") gives " da1", (3, "XY") gives "DA", (0, "XY") gives "XY".
std::string Send2KavloCommand(int session, const std::string& text)
{
    if (session == 0)
        return text;
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    auto first = std::find_if_not(text.begin(), text.end(), blank);
    std::string test(first, text.end());
    while (!test.empty() && blank(static_cast<unsigned char>(test.back())))
        test.pop_back();
    for (char& c : test)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return test.rfind("DA", 0) == 0 ? text : std::string("DA");
}

void CImpIDispatch::SetHost(QWidget* host)
{
    m_host = host;
    WriteLccLog("g_CustDisp.m_pwndHost = (CMyHtmlView *)pThis->m_pwndHost; " + LccHexAddress(host));
}

QString CImpIDispatch::GetExePath() const
{
    return g_host ? platform::GbkToQString(g_host->ScriptProgramFolder()) : QString();
}

void CImpIDispatch::Send2Kavlo(const QString& pageUrl, int count, int session, const QString& text)
{
    WriteLccLog("CImpIDispatch::Invoke()");
    WriteLccLog("DISPID_CB_Send2Kavlo");
    std::string given = "DA";
    if (count <= 0)
        session = 0;
    else if (count == 1)
        session = 0, given = platform::QStringToGbk(text);
    else
        given = platform::QStringToGbk(text);
    WriteLccLog(given);
    if (g_host)
        g_host->SendScriptCommand(platform::QStringToGbk(pageUrl), session, Send2KavloCommand(session, given));
}

void CImpIDispatch2::LoginSucc(const QString& text)
{
    // A cross-cast from the widget to the interface: a null host or another kind of window gives
    // null, and the call ends there.
    if (auto* dialog = dynamic_cast<ILoginSuccHost*>(m_host.data()))
        dialog->OnLoginSucc(text);
}

void CImpIDispatchNoErr::externalClose()
{
    // Posted, not sent: the page's script call returns before the host handles the event. The
    // event queue owns and deletes the event.
    if (m_host)
        QCoreApplication::postEvent(m_host, new QEvent(kExternalCloseEvent));
}
