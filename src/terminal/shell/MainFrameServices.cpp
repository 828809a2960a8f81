// The small services the frame offers sessions, panels and assistants: screen options of the
// ini file, the hot-key text of the TDE control, the availability node, the refund functions,
// tab and right-bar services, toolbar buttons, the tip strip, and commands 61453 and 32875.
#include "KavloApp.h"
#include "MainFrame.h"
#include "UpdateTipDlg.h"

#include "controls/CommonTipDlg.h"
#include "controls/HideBar.h"
#include "controls/MDITabs.h"
#include "controls/MyBar.h"
#include "controls/TrueColorToolBar.h"

#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "terminal/assistants/ParImportDlg.h"
#include "terminal/assistants/TrfdFun.h"
#include "terminal/common/MainIniFile.h"
#include "platform/browser/BrowserView.h"
#include "terminal/session/TdeDocument.h"
#include "terminal/web/BtnCountEx.h"
#include "terminal/web/FuncStatManager.h"
#include "terminal/web/QxWebService.h"
#include "terminal/web/panels/HtmlPanels.h"

#include <QAction>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QScreen>

#include <cstring>

namespace {

// Entry 0 of the function table is left out of the hot-key text.
constexpr int kFirstHotKeyFunction = 1, kLastHotKeyFunction = 54;
// Index 0 counts as an unused key slot, just like kNoKey.
constexpr int kNoKeyIndex = 0;
constexpr const char* kFeatureNotOpen = "This feature is not open at present";

// Stops at the terminator or at the field's size, as a full field may have no terminator.
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// The search goes on behind the inserted text, so a replacement that contains the searched text,
// as "GO_SCREEN_HOME" contains "SCREEN_HOME", is not replaced again. The searched text must not be
// empty, since that would match at every position.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The child frame shows a page of the browser engine.
bool IsWebFrame(const QMdiSubWindow* frame)
{
    // findChild looks through all levels below the frame's widget, so the browser view may be
    // nested.
    return frame && frame->widget() && frame->widget()->findChild<platform::BrowserView*>() != nullptr;
}

} // namespace

// --- screen options ---

void CMainFrame::SetEraseMode(bool on)
{
    // Kept in memory and in the ini file together: CreateAvCommandNode reads the member,
    // LoadEraseMode the file.
    m_eraseMode = on;
    WriteIniOption("SCREEN", "Erase", on, MainIniFilePath());
}

bool CMainFrame::LoadEraseMode()
{
    m_eraseMode = ReadIniOption("SCREEN", "Erase", true, MainIniFilePath());
    return m_eraseMode;
}

// Only the value 1 turns the option on. The member m_viewTipMode keeps its last loaded value until
// LoadViewTipMode runs.
void CMainFrame::SaveViewTipMode(int on) { WriteIniOption("VIEWTIP", "CMD", on == 1, MainIniFilePath()); }

bool CMainFrame::LoadViewTipMode()
{
    m_viewTipMode = ReadIniOption("VIEWTIP", "CMD", true, MainIniFilePath());
    return m_viewTipMode;
}

// --- hot keys ---

std::string CMainFrame::HotKeyText(const KEY_MAP_ITEM keys[kKeyMapCount],
                                   const FUNCTION_MAP_ITEM functions[kFunctionMapCount])
{
    // Each assigned key adds one "function=key;" entry, so a function with two keys appears twice.
    // A function "COPY" on a key named "Ctrl+C" would give "COPY=CtrlC;".
    std::string text;
    for (int f = kFirstHotKeyFunction; f <= kLastHotKeyFunction && f < kFunctionMapCount; ++f) {
        const std::string function = FieldText(functions[f].Name, sizeof functions[f].Name);
        for (const int32_t index : functions[f].Keys) {
            // The range test must come before the index is used on the key table.
            if (index == kNoKey || index == kNoKeyIndex || index < 0 || index >= kKeyMapCount)
                continue;
            const KEY_MAP_ITEM& key = keys[index];
            std::string name = FieldText(key.Name, sizeof key.Name);
            // An entry is written only if both names exist and the key has a function code.
            if (key.FunctionCode == 0 || name.empty() || function.empty())
                continue;
            // The plus signs are taken out of the key name only; function names keep theirs.
            ReplaceAll(name, "+", "");
            text += function + "=" + name + ";";
        }
    }
    // Done on the finished text, so it renames the two functions in all their entries at once.
    ReplaceAll(text, "SCREEN_HOME", "GO_SCREEN_HOME");
    ReplaceAll(text, "SCREEN_END", "GO_SCREEN_END");
    return text;
}

std::string CMainFrame::GetHotKeyText()
{
    auto keys = std::make_unique<KEY_MAP_ITEM[]>(kKeyMapCount);
    auto functions = std::make_unique<FUNCTION_MAP_ITEM[]>(kFunctionMapCount);
    GetKeyMap(keys.get());
    GetFunctionMap(functions.get());
    return HotKeyText(keys.get(), functions.get());
}

void CMainFrame::PushHotKeysToPanels()
{
    // With no usable key assignment the documents keep the configuration they have.
    const std::string text = GetHotKeyText();
    if (text.empty())
        return;
    // A document whose control is receiving is passed over and not tried again later by this
    // method.
    for (ITdeDocument* doc : TdeDocuments())
        if (!doc->IsControlReceiving())
            doc->ApplyControlConfig(text);
}

// --- command nodes and the web terminal ---

std::shared_ptr<colorscreen::CommandNode> CMainFrame::CreateAvCommandNode()
{
    // The node gets the erase mode as it stands now. If the factory returns another node type, it
    // is passed on unchanged.
    std::shared_ptr<colorscreen::CommandNode> node = colorscreen::CreateCommandNode("avStruct", colorscreen::kNodeAvStructSwitch);
    if (auto* av = dynamic_cast<colorscreen::AvCommandNode*>(node.get()))
        av->SetStruct(m_eraseMode);
    return node;
}

bool CMainFrame::IsCloudUser() const { return CQxWebService::GetInstance()->CheckServerHost(m_signInUser); }

// --- refund functions ---

void CMainFrame::CreateRefundFunctions()
{
    // Created once; later calls change nothing. Until then the other refund methods do nothing,
    // and MatchRefundReply returns false.
    if (m_refundFunctions)
        return;
    m_refundFunctions = new CTrfdFun;
    m_refundFunctions->Create(this);
    m_refundFunctions->SetLogWindow(m_target);
}

void CMainFrame::ShowRefundFunctions()
{
    if (!m_refundFunctions)
        return;
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    // The window takes 35 percent of the screen's width and half its height, centred: on 1920 by
    // 1080 that is 672 by 540, placed 624 from the left and 270 from the top. Adding the screen's
    // own origin keeps it on the right monitor.
    const int width = area.width() * 35 / 100, height = area.height() * 50 / 100;
    m_refundFunctions->resize(width, height);
    m_refundFunctions->move(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2);
    // Changing a window flag hides a Qt window, so show has to come afterwards.
    m_refundFunctions->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    m_refundFunctions->show();
}

void CMainFrame::PassRefundScreen(const std::string& text)
{
    if (m_refundFunctions)
        m_refundFunctions->SetRefundFormNumber(text);
}

bool CMainFrame::MatchRefundReply(const std::string& text, std::string& out)
{
    return m_refundFunctions && m_refundFunctions->ParseRefundReply(text, out);
}

// --- tabs and the right bar ---

QMdiSubWindow* CMainFrame::GetTabChildFrame(int tab) const
{
    // Also covers the index -1 that the tab bar gives when no tab is current.
    if (!m_mdiTabs || tab < 0 || tab >= m_mdiTabs->count())
        return nullptr;
    return m_mdiTabs->TabWindow(tab);
}

void CMainFrame::RefreshTabView(int tab)
{
    if (QMdiSubWindow* frame = GetTabChildFrame(tab))
        if (QWidget* view = frame->widget())
            view->update();
}

void CMainFrame::UpdateRightBar()
{
    if (!m_mdiTabs || !m_functionBar)
        return;
    QMdiSubWindow* frame = GetTabChildFrame(m_mdiTabs->currentIndex());
    if (!frame)
        return;
    // A browser page hides the bar whatever the ini setting says; for other frames the setting
    // decides.
    bool shown = false;
    if (!IsWebFrame(frame)) {
        shown = CMainIniFile::Instance()->IsRightBarVisible();
        // Counted on each refresh that shows the bar, not only when it changes from hidden to
        // shown.
        if (shown)
            CBtnCountEx::GetInstance()->MarkUsed(1);
    }
    m_rightBarShown = shown;
    SetFunctionBarShown(shown);
}

bool CMainFrame::RouteToHideBar(uint32_t id)
{
    // The hide bar's one command is its arrow button.
    if (!m_hideBar || id != static_cast<uint32_t>(CHideBar::kButtonId))
        return false;
    // The toggle goes to the frame as a message, and true tells the caller that the command is
    // dealt with.
    platform::SendMessage(m_target, CHideBar::kMsgToggleFunctionBar, 0, 0);
    return true;
}

// --- toolbar and strips ---

void CMainFrame::HideToolbarButton(uint32_t command, bool hide)
{
    if (!m_toolBar)
        return;
    // An action without data would convert to 0 and match command 0, hence the validity test. The
    // loop does not stop at a match, so all buttons of the command change together.
    for (QAction* action : m_toolBar->actions())
        if (action->data().isValid() && action->data().toUInt() == command)
            action->setVisible(!hide);
}

void CMainFrame::PlaceTipStrip()
{
    // The strip sits below the update prompt: a shown prompt 40 pixels high gives an offset of 40,
    // a hidden one 0. The offset is worked out only here, so a change of the prompt needs another
    // call.
    CUpdateTipDlg* prompt = GetUpdateTipDlg();
    const int offset = prompt->IsShown() ? prompt->Window()->height() : 0;
    CCommonTipDlg* strip = GetCommonTipDlg();
    strip->SetTopOffset(offset);
    strip->ShowStrip();
}

// The arguments are ignored; whatever is passed, the user gets the same notice.
void CMainFrame::ShowFeatureNotOpen(std::vector<std::string>&, const std::string&)
{
    m_app.ShowMessageBox(kFeatureNotOpen, CKavloApp::kCaption, platform::MB_OK);
}

// --- commands ---

void CMainFrame::OnGovProcurement()
{
    CFuncStatManager::GetInstance()->AddCount(platform::Utf8ToGbk("政府采购"));
    char url[1024] = {};
    // A missing entry gives an empty address, and one that does not fit the buffer is cut off.
    platform::GetPrivateProfileString("GP", "Url", "", url, sizeof url, MainIniFilePath().c_str());
    // The address must be in the shared panel state before the document opens, since the open call
    // itself does not carry it.
    PanelState().pendingPlainUrl = url;
    m_app.OpenWindowByDocName("HTMLDoc");
}

void CMainFrame::OnGroupImport()
{
    // The dialog is created on first use and then reused, so the current path has to be set before
    // each showing.
    if (!m_groupImport)
        m_groupImport = new CParImportDlg(this);
    m_groupImport->SetFilePath(m_groupImportPath);
    m_groupImport->show();
}
