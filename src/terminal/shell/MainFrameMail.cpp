// Mail hand-off: a text (a copied screen, or nothing for a new mail) to the desktop's mail
// client or to the mail component, as the user's mail settings choose. UI thread; both
// roads return when the client or the component does.
#include "MainFrame.h"

#include "KavloApp.h"

#include "mail/IMail.h"
#include "platform/Component.h"
#include "platform/SystemMail.h"
#include "platform/Text.h"
#include "terminal/session/ComError.h"

#include <cstdio>

namespace {

constexpr const char* kMailSubject = "Kavlo3 MAPI-Mail";

QString HresultName(platform::HRESULT hr)
{
    char name[16];
    std::snprintf(name, sizeof name, "0x%08X", static_cast<unsigned>(hr));
    return QString::fromLatin1(name);
}

} // namespace

void CMainFrame::SendMail(const std::string& text)
{
    if (m_app.Settings().mail.UseSystemDfault != 0) {
        SendMailByMapi(text);
        return;
    }
    std::string error;
    std::unique_ptr<mail::IMail> object = platform::CreateComponent<mail::IMail>(mail::kMailClsid, &error);
    if (!object) {
        ShowComError(this, HresultName(platform::REGDB_E_CLASSNOTREG), QString::fromStdString(error));
        return;
    }
    const platform::HRESULT hr = object->SendMail(text.c_str(), 0, 0, nullptr);
    if (platform::FAILED(hr))
        ShowComError(this, HresultName(hr), "IMail::SendMail failed");
}

void CMainFrame::SendMailByMapi(const std::string& text)
{
    // The client composes the message; a desktop without one shows nothing, as a missing
    // mail library did. The received date has no place in a new message and is left out.
    platform::SystemMailMessage message;
    message.subject = kMailSubject;
    message.body = platform::GbkToUtf8(text);
    std::string error;
    if (platform::SendSystemMail(message, &error) == platform::SystemMailResult::Failed)
        AddLogLine("Mail: " + error);
}
