// The host's server texts (type 6): logged, then tried as a notice list, the back-office
// login address and a countdown text; anything else is shown when allowed.
#include "KavloApp.h"
#include "MainFrame.h"
#include "ServerTexts.h"

#include "platform/MessageBox.h"
#include "platform/MessageTarget.h"
#include "platform/Resources.h"
#include "terminal/session/TimerButton.h"
#include "terminal/session/core/PushedNotice.h"
#include "terminal/web/DlgReminder.h"
#include "terminal/web/LoginMidBack.h"

#include <QUrl>

#include <cstdlib>
#include <memory>

namespace {
constexpr uint32_t kLanguageCode = 47;

// Only a well-formed http or https address may become the back-office login address.
bool IsBackOfficeAddress(const std::string& text)
{
    // Strict parsing does not repair malformed input, and the host test refuses an address that
    // has a scheme but names no server.
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    return IsWebAddress(text) && url.isValid() && !url.host().isEmpty();
}
} // namespace

void CMainFrame::HandleServerText(const uint8_t* packet, size_t length)
{
    // The length counts the packet header too, so it must be at least kHostPacketHeader.
    const std::string_view payload(reinterpret_cast<const char*>(packet) + kHostPacketHeader, length - kHostPacketHeader);
    // The language number is itself the text of a string resource; text that is not a number gives
    // 0.
    const std::string text =
        ServerTextForLanguage(payload, std::atoi(platform::LoadString(kLanguageCode).c_str()));
    AddLogLine(text);
    // The first parser that recognises the text ends the handling, even if it then refuses the
    // content.
    if (ParseNoticeXml(text) || ParseServerAddressXml(text) || ParseTimerXml(text))
        return;
    if (m_linkRequested || m_app.Settings().others.Value[0] == 0)
        return;
    // While the redirect is on, its message replaces the host's text, and an empty one shows
    // nothing.
    if (!m_redirect.on)
        m_app.ShowMessageBox(text, CKavloApp::kCaption, platform::MB_OK | platform::MB_ICONINFORMATION);
    else if (!m_redirect.message.empty())
        m_app.ShowMessageBox(m_redirect.message, CKavloApp::kCaption, platform::MB_OK | platform::MB_ICONINFORMATION);
}

bool CMainFrame::ParseNoticeXml(const std::string& text)
{
    // No value means the text is not a notice list; an empty list is one with nothing to show, and
    // still counts as handled.
    std::optional<std::vector<NoticeMessage>> items = ReadNoticeXml(text);
    if (!items)
        return false;
    // Sent rather than posted, because the handler reads the local list in place and it ends with
    // this method.
    if (!items->empty())
        platform::SendMessage(m_target, kMsgNoticeMessages, 0, reinterpret_cast<platform::LParam>(&*items));
    return true;
}

bool CMainFrame::ParseServerAddressXml(const std::string& text)
{
    const std::optional<std::string> address = ReadRootText(text, "server");
    if (!address)
        return false;
    if (!IsBackOfficeAddress(*address)) {
        AddLogLine("Back-office login address refused: not an http or https address");
        // Returns true although refused, so the raw text does not go on to the message box.
        return true;
    }
    CLoginMidBack* login = CLoginMidBack::GetInstance();
    // The address must be set before the login starts.
    login->SetBaseUrl(*address);
    login->Start();
    return true;
}

bool CMainFrame::ParseTimerXml(const std::string& text)
{
    const std::optional<std::string> countdown = ReadRootText(text, "TIMER");
    if (!countdown)
        return false;
    // Posted, so the text needs its own heap copy, which OnTimerText takes over and frees.
    platform::PostMessage(m_target, kMsgTimerText, 0, reinterpret_cast<platform::LParam>(new std::string(*countdown)));
    return true;
}

platform::LResult CMainFrame::OnNoticeMessages(platform::LParam list)
{
    CDlgReminder* popup = ReminderPopup();
    if (list && popup) {
        popup->SetReminders(*reinterpret_cast<const std::vector<NoticeMessage>*>(list));
        popup->ShowPopup();
    }
    return 0;
}

platform::LResult CMainFrame::OnTimerText(platform::LParam text)
{
    if (!text)
        return 1;
    // Takes ownership before looking for the button, so the string is freed even when there is no
    // button to show it.
    std::unique_ptr<std::string> owned(reinterpret_cast<std::string*>(text));
    if (TimerButton* button = TimerButton::Instance())
        button->ShowText(*owned);
    return 0;
}
