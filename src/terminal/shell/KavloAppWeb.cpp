// The web-page bridge: page commands into the sessions, page functions called with the
// terminal's answers, and which outside web system a page belongs to.
#include "KavloApp.h"
#include "MainFrame.h"

#include "platform/MessageBox.h"
#include "platform/browser/BrowserView.h"
#include "platform/qt/TextQt.h"
#include "terminal/common/Deployment.h"
#include "terminal/session/KavloDoc.h"
#include "terminal/session/SessionDocTemplate.h"
#include "terminal/web/panels/LccLog.h"

#include <QPointer>
#include <QUrl>

namespace {
constexpr int kClearKey = 383;
constexpr int kTransmitKey = 381;
constexpr const char* kSessionIdsFunction = "ReceiveFromKavlo";

// The first `count` characters of a GBK text, never half of one.
std::string FirstCharacters(const std::string& text, size_t count)
{
    // A byte of 0x81 or more opens a two-byte character, so both bytes are taken as one step: for
    // "A" followed by one such pair, a count of 2 ends at i = 3. A lead byte that is the very last
    // byte counts as one, which keeps i from passing the end of the text.
    size_t i = 0;
    for (size_t n = 0; i < text.size() && n < count; ++n)
        i += static_cast<unsigned char>(text[i]) >= 0x81 && i + 1 < text.size() ? 2 : 1;
    return text.substr(0, i);
}
} // namespace

// The QPointer turns null when the view is destroyed, so RegisteredHtmlView then gives null
// instead of a dangling pointer.
struct CKavloApp::HtmlViewGuard {
    QPointer<platform::BrowserView> view;
};

void CKavloApp::SetRegisteredHtmlView(platform::BrowserView* view)
{
    if (!m_htmlView)
        m_htmlView = std::make_shared<HtmlViewGuard>();
    m_htmlView->view = view;
}

platform::BrowserView* CKavloApp::RegisteredHtmlView() const { return m_htmlView ? m_htmlView->view.data() : nullptr; }

void CKavloApp::SendWebCommand(const std::string& pageUrl, int sessionId, const std::string& text)
{
    // This test stands before both branches, so a refused page neither types into a session nor
    // receives the session ids.
    if (!platform::IsTrustedPageUrl(QUrl(QString::fromStdString(pageUrl)))) {
        if (m_mainFrame)
            m_mainFrame->AddLogLine("Page command refused: " + pageUrl + " is no page of the terminal's servers");
        return;
    }
    // A non-zero id addresses one session, while 0 addresses the program itself, which answers
    // only GetSIDs. An id that matches no open document drops the command without an answer.
    if (sessionId != 0) {
        if (!m_mainFrame)
            return;
        for (CKavloDoc* doc : m_mainFrame->SessionTemplate().Documents()) {
            if (doc->Sid() != sessionId)
                continue;
            // The order matters: the document is marked first, then the clear key goes in ahead of
            // the text, and the transmit key comes last, when the whole text has been entered.
            doc->SetPageRequest(true);
            doc->InputFunctionKey(kClearKey);
            doc->InputText(text);
            doc->InputFunctionKey(kTransmitKey);
            return;
        }
        return;
    }
    if (text != "GetSIDs")
        return;
    // The page gets a call either way; without a link the list is the empty string.
    if (m_mainFrame && m_mainFrame->IsLinkUp()) {
        WriteLccLog("ReceiveFromKavlo, " + m_sessionIdList);
        CallPageScript(kSessionIdsFunction, m_sessionIdList);
    } else {
        CallPageScript(kSessionIdsFunction, "");
    }
}

void CKavloApp::CallPageScript(const std::string& function, const std::string& argument)
{
    WriteLccLog("CallPageScript(" + function + ", " + FirstCharacters(argument, 20) + ")");
    platform::BrowserView* view = RegisteredHtmlView();
    if (!view)
        return;
    WriteLccLog("spScript->Invoke(...)");
    // The callback holds a plain pointer to the application, so it must run while that object
    // still exists.
    view->CallFunction(platform::GbkToQString(function), platform::GbkToQString(argument), [this](bool called) {
        if (!called)
            ShowMessageBox("Failed to GetIDsOfNames", kCaption, platform::MB_OK);
    });
}

int CKavloApp::GetWebSystemKind(std::string_view title)
{
    // The loop does not stop at a match, so the last matching title wins: matches at indexes 0 and
    // 2 give 3. Empty titles are skipped because an empty string is found in every text. 0 means
    // that no title matched.
    int kind = 0;
    const auto& titles = deployment::WebSystemTitles();
    for (size_t i = 0; i < titles.size(); ++i)
        if (!titles[i].empty() && title.find(titles[i]) != std::string_view::npos)
            kind = static_cast<int>(i) + 1;
    return kind;
}
