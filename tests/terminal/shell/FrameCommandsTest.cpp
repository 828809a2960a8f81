// The main frame's further commands in the real frame: the run-batch popup, the session
// windows by number, the news query, the toggles and what they store, the web addresses and
// the refund form around a minimised frame.
#include "HostLinkFixture.h"
#include "ModalAnswer.h"

#include "platform/Profile.h"
#include "platform/Text.h"
#include "settings/SetupStore.h"
#include "settings/qt/SetupSheet.h"
#include "support/UrlOpenerRecorder.h"
#include "terminal/assistants/DlgTrfdChoose.h"
#include "terminal/assistants/DlgTrfdShow.h"
#include "terminal/colorscreen/CommonTipPanel.h"
#include "terminal/common/MainIniFile.h"
#include "terminal/common/qt/Fonts.h"
#include "terminal/session/ChildFrame.h"
#include "terminal/session/core/CascadeTable.h"
#include "platform/qt/ResourcesQt.h"
#include "terminal/shell/ScrollMsgBar.h"
#include "terminal/shell/controls/LccDlg.h"
#include "terminal/shell/controls/MDITabs.h"
#include "terminal/web/BtnCountEx.h"
#include "terminal/web/DlgExpress.h"
#include "terminal/web/FuncStatManager.h"
#include "terminal/web/PelvoraDelivery.h"
#include "terminal/shell/DlgUserParam.h"
#include "terminal/web/QxWebService.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPropertyAnimation>
#include <QToolBar>

#include <cstdio>
#include <cstring>

namespace {

using namespace hostlinktest;

std::string Gbk(const char* utf8) { return platform::Utf8ToGbk(utf8); }

// The host events of one kind ("news", "entry"), in order.
std::vector<std::string> EventsOf(const hostsim::HostSim& host, const std::string& kind)
{
    std::vector<std::string> out;
    for (const std::string& event : host.Events()) {
        if (event.rfind(kind + " ", 0) == 0)
            out.push_back(event.substr(kind.size() + 1));
    }
    return out;
}

// Twenty batch records; record 2 types an availability entry from its start mark.
void WriteTwentyBatches()
{
    static char empty[] = "", plain[] = "QT<XMIT>", entry[] = "<SOE>AV PEKSHA<XMIT>";
    BATCH_INFO in[kBatchCount];
    std::memset(in, 0, sizeof in);
    for (int p = 0; p < kBatchCount; ++p) {
        std::snprintf(in[p].Name, sizeof in[p].Name, "Batch%02d", p);
        std::snprintf(in[p].Shortcut, sizeof in[p].Shortcut, p < 10 ? "Ctrl+F%d" : "Ctrl+%d",
                      p < 10 ? p + 1 : p - 10);
        in[p].Command = p == 2 ? entry : plain;
        in[p].Session = empty;
        in[p].Time = empty;
    }
    ASSERT_TRUE(SetBatchInfo(in));
}

QAction* Item(const QMenu& menu, uint32_t id)
{
    for (QAction* action : menu.actions()) {
        if (action->data().isValid() && action->data().toUInt() == id)
            return action;
    }
    return nullptr;
}

class FrameCommands : public HostLinkFrame {
protected:
    // A session window for slot `slotIndex` of host kind `kind`, without a host.
    CKavloDoc* Open(int slotIndex, uint8_t kind = 0)
    {
        const uint8_t entry[5] = {kind, 12, 0, 0x21, static_cast<uint8_t>(slotIndex + 1)};
        SessionSlot slot = SlotFromEntry(entry);
        m_app->SessionSlots().Slot(slotIndex) = slot;
        m_app->SessionSlots().SetSlotBeingOpened(slotIndex, slot);
        m_boxes.Answer({platform::IDOK});
        EXPECT_TRUE(m_app->OpenWindowByDocName("SessionDoc"));
        return Documents().back();
    }
    // Cancels the next settings sheet, noting the page it opened on.
    void CancelNextSheet()
    {
        shelltest::WhenModal<CSetupSheet>([this](CSetupSheet& sheet) {
            m_sheetPages.push_back(sheet.ActivePage());
            sheet.reject();
        });
    }
    std::vector<int> m_sheetPages;

    CMainFrame& Connected()
    {
        StartHost("sessions 00 00 00 21 05\n");
        CMainFrame& frame = Create();
        ConnectFrame(frame);
        EXPECT_TRUE(WaitUntil([&] { return frame.CanSendToHost() && Documents().size() == 1; }));
        return frame;
    }
};

TEST_F(FrameCommands, TwentyBatchRecordsFillTheRunBatchPopupWhoseItemsPlayInTheActiveSession)
{
    WriteTwentyBatches();
    CMainFrame& frame = Connected();
    // The connection report built the popup: under string 40, before the settings menu's last
    // item, the batch settings.
    QMenu* settings = frame.GetSettingsMenu();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->title(), QString::fromUtf8("设置(&O)"));
    QMenu* batches = frame.BatchMenu();
    ASSERT_NE(batches, nullptr);
    const QList<QAction*> items = settings->actions();
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items.back()->data().toUInt(), CMainFrame::kCmdBatchSettings);
    EXPECT_EQ(items[items.size() - 2], batches->menuAction());
    EXPECT_EQ(batches->title(), QString::fromUtf8("运行批处理(&R)"));
    ASSERT_EQ(batches->actions().size(), 20);
    for (int p = 0; p < 20; ++p)
        EXPECT_EQ(batches->actions()[p]->data().toUInt(), 50000u + p) << p;
    EXPECT_EQ(batches->actions()[2]->text(), "Batch02\tCtrl+F3");
    EXPECT_EQ(batches->actions()[15]->text(), "Batch15\tCtrl+5");
    EXPECT_EQ(frame.BatchPositionOf("Batch15\tCtrl+5"), 15);
    EXPECT_EQ(frame.BatchPositionOf("Batch15"), -1);

    // Item 50002 plays batch 2 in the active session: its entry is the host's first.
    Item(*batches, 50002)->trigger();
    ASSERT_TRUE(WaitHost("entry AV PEKSHA"));
    EXPECT_EQ(EventsOf(*m_host, "entry"), std::vector<std::string>{"AV PEKSHA"});
    // The toolbar's timer button sends DELAY from the active view.
    frame.OnCommand(CMainFrame::kCmdDelay);
    ASSERT_TRUE(WaitHost("entry DELAY"));

    // A rebuild replaces the popup: still one in the settings menu, at the same place.
    frame.RebuildBatchMenu();
    ASSERT_NE(frame.BatchMenu(), nullptr);
    batches = frame.BatchMenu();
    EXPECT_EQ(settings->actions().size(), items.size());
    EXPECT_EQ(settings->actions()[items.size() - 2], batches->menuAction());
    // With 21 items in the popup a rebuild says so and keeps the old menu.
    batches->addAction("extra");
    frame.RebuildBatchMenu();
    EXPECT_EQ(frame.BatchMenu(), batches);
    EXPECT_EQ(batches->actions().size(), 21);
    const auto shown = m_boxes.Shown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().text, Gbk("定义了太多批处理（最多20条）！"));
    EXPECT_EQ(shown.back().caption, "Kavlo 3");
}

TEST_F(FrameCommands, TheNewsQueryTakesItsCodeFromTheLanguageDigit)
{
    CMainFrame& frame = Connected();
    const size_t before = EventsOf(*m_host, "news").size();
    for (platform::WParam digit = 1; digit <= 5; ++digit)
        platform::SendMessage(frame.Target(), CMainFrame::kMsgQueryNews, digit, 0);
    ASSERT_TRUE(WaitUntil([&] { return EventsOf(*m_host, "news").size() == before + 5; }));
    const std::vector<std::string> news = EventsOf(*m_host, "news");
    EXPECT_EQ(std::vector<std::string>(news.begin() + static_cast<long>(before), news.end()),
              (std::vector<std::string>{"01 1B 00", "01 1B 01", "01 1B 02", "01 1B 03", "01 1B 00"}));
}

TEST_F(FrameCommands, TheScreenSwitchesCountEachTurnInTheStatistics)
{
    CMainFrame& frame = Connected();
    // Counts are kept only while connected with a user name.
    std::strcpy(m_app->Settings().mulKavlo.UserName, "AGENT1");
    for (uint32_t id : {CMainFrame::kCmdCommandTips, CMainFrame::kCmdCommandTips, CMainFrame::kCmdColorScreen})
        frame.OnCommand(id);
    const CFuncStatManager& stats = *CFuncStatManager::GetInstance();
    EXPECT_EQ(stats.GetCount(Gbk("指令提示|关")), 1);
    EXPECT_EQ(stats.GetCount(Gbk("指令提示|开")), 1);
    EXPECT_EQ(stats.GetCount(Gbk("彩屏显示|关")), 1);
    EXPECT_EQ(stats.GetCount(Gbk("彩屏显示|开")), 0);
}

TEST_F(FrameCommands, ASessionNumberRaisesItsWindowAndAnAuxiliarySessionEndsTheCommand)
{
    CMainFrame& frame = Create();
    frame.show();
    CKavloDoc* first = Open(0);
    CKavloDoc* second = Open(1);
    Open(2, 6);  // an auxiliary session
    QMdiArea* area = frame.MdiClient();
    SessionDocTemplate& sessions = frame.SessionTemplate();
    area->setActiveSubWindow(sessions.Frame(first));
    m_app->SetActiveSession(0);

    frame.OnCommand(CMainFrame::kCmdSessionFirst + 1);  // Session2
    EXPECT_EQ(area->activeSubWindow(), sessions.Frame(second));
    EXPECT_EQ(m_app->SessionSlots().Slot(1).active, 1);
    EXPECT_EQ(m_app->SessionSlots().Slot(0).active, 0);
    bool enabled = false, checked = false;
    frame.GetSessionSlotState(2, enabled, checked);
    EXPECT_TRUE(enabled && checked);
    frame.GetSessionSlotState(1, enabled, checked);
    EXPECT_TRUE(enabled && !checked);
    frame.GetSessionSlotState(4, enabled, checked);
    EXPECT_FALSE(enabled || checked);

    // A minimised window comes back.
    sessions.Frame(first)->showMinimized();
    frame.ActivateSessionSlot(1);
    EXPECT_EQ(area->activeSubWindow(), sessions.Frame(first));
    EXPECT_FALSE(sessions.Frame(first)->isMinimized());

    // Session 3 is auxiliary: nothing changes, not even the marks.
    frame.ActivateSessionSlot(3);
    EXPECT_EQ(area->activeSubWindow(), sessions.Frame(first));
    EXPECT_EQ(m_app->SessionSlots().Slot(0).active, 1);
    EXPECT_EQ(m_app->SessionSlots().Slot(2).active, 0);

    // The cascade puts every session window back at its session's first place.
    sessions.Frame(first)->showNormal();
    sessions.Frame(first)->move(300, 200);
    sessions.Frame(second)->move(310, 210);
    frame.OnCommand(CMainFrame::kCmdCascade);
    for (CKavloDoc* doc : {first, second}) {
        const CascadePoint corner = SessionCascade().At(doc->SessionNumber(), 0);
        EXPECT_EQ(sessions.Frame(doc)->pos(), QPoint(corner.x, corner.y)) << doc->SessionNumber();
    }
    EXPECT_EQ(area->activeSubWindow(), sessions.Frame(first));
}

TEST_F(FrameCommands, BatchAndSessionSettingsOpenTheSheetOnTheirPageAndOnlyThatSessionReloads)
{
    CMainFrame& frame = Create();
    CKavloDoc* first = Open(0);
    CKavloDoc* second = Open(1);
    FONT_COLOR font{};
    GetFont_Color(1, &font);
    font.Background = 0x123456;
    SetFont_Color(1, &font);
    SetFont_Color(0, &font);
    const COLORREF firstBefore = first->Font().Background;
    ASSERT_NE(firstBefore, 0x123456u);

    for (uint32_t id : {CMainFrame::kCmdSessionSettingsFirst + 1, CMainFrame::kCmdBatchSettings, CMainFrame::kCmdSettings}) {
        CancelNextSheet();
        frame.OnCommand(id);
    }
    EXPECT_EQ(m_sheetPages, (std::vector<int>{setupsheet::kSessionFontPage, setupsheet::kBatchPage, 0}));
    EXPECT_FALSE(frame.FontPageRequested());
    // After the sheet, session 1's documents read their settings again; session 0's do not.
    EXPECT_EQ(second->Font().Background, 0x123456u);
    EXPECT_EQ(first->Font().Background, firstBefore);
}

TEST_F(FrameCommands, TheTechnicalTitleFollowsItsFlagAndIsOfferedWhileConnected)
{
    CMainFrame& frame = Create();
    CKavloDoc* doc = Open(1);
    const std::string plain = doc->Title();
    EXPECT_FALSE(frame.OnUpdateCommand(CMainFrame::kCmdTechnicalTitle).enabled);
    frame.OnCommand(CMainFrame::kCmdTechnicalTitle);
    EXPECT_TRUE(frame.ShowsTechnicalTitle());
    EXPECT_EQ(doc->Title().rfind(plain + " 1 (RID=21,SID=2,DID=", 0), 0u) << doc->Title();
    frame.OnCommand(CMainFrame::kCmdTechnicalTitle);
    EXPECT_EQ(doc->Title(), plain);
}

// Each toggle flips its menu check; what it stores and counts is checked after the table.
TEST_F(FrameCommands, TogglesFlipTheirChecksAndStoreOrCountWhatChanged)
{
    CMainFrame& frame = Create();
    CBtnCountEx::GetInstance()->ResetUnused();
    for (uint32_t id : {CMainFrame::kCmdSealRecall, CMainFrame::kCmdRightBar, CMainFrame::kCmdMessageBar,
                        CMainFrame::kCmdCommandTips, CMainFrame::kCmdColorScreen}) {
        const bool before = frame.OnUpdateCommand(id).checked;
        frame.OnCommand(id);
        EXPECT_NE(frame.OnUpdateCommand(id).checked, before) << id;
        frame.UpdateCommandActions();
        QAction* action = platform::FindCommandAction(frame.menuBar(), id);
        ASSERT_NE(action, nullptr) << id;
        EXPECT_EQ(action->isChecked(), !before) << id;
        frame.OnCommand(id);
        EXPECT_EQ(frame.OnUpdateCommand(id).checked, before) << id;
    }
    // Turning the right bar, command tips and colour screen on took their unused marks away.
    for (int mark : {1, 2, 3})
        EXPECT_FALSE(CBtnCountEx::GetInstance()->IsStanding(mark)) << mark;
    EXPECT_TRUE(CBtnCountEx::GetInstance()->IsStanding(0));
    // Seal recall: the others record's value at byte 28, stored.
    frame.OnCommand(CMainFrame::kCmdSealRecall);
    OTHERS_INFO stored{};
    GetOthers(&stored);
    EXPECT_EQ(stored.Value[7], 1);
    EXPECT_TRUE(m_app->SealRecallOn());
    // The right bar: shown, then hidden with its use counted; the ini keeps the last choice.
    const auto rightBar = [] {
        char value[16] = {};
        platform::GetPrivateProfileString("BarVisible", "RightBar", "", value, sizeof value,
                                          MainIniFilePath().c_str());
        return std::string(value);
    };
    EXPECT_EQ(rightBar(), "No");
    frame.OnCommand(CMainFrame::kCmdRightBar);
    EXPECT_TRUE(frame.IsFunctionBarShown());
    EXPECT_EQ(rightBar(), "Yes");
    // The message bar is the scrolling-message bar.
    frame.OnCommand(CMainFrame::kCmdMessageBar);
    EXPECT_FALSE(frame.IsMessageBarShown());
    EXPECT_TRUE(frame.ScrollMsgBar()->parentWidget()->isHidden());
    // Command tips off hide the tip panel; on again takes the tips' mark away.
    colorscreen::GetCommonTipPanel().ShowTip("AV", 0, 0, 12, 8);
    frame.OnCommand(CMainFrame::kCmdCommandTips);
    EXPECT_FALSE(colorscreen::GetCommonTipPanel().IsTipVisible());
    EXPECT_FALSE(frame.IsViewTipMode());
    // The colour screen off sets the views' erase mode off.
    frame.OnCommand(CMainFrame::kCmdColorScreen);
    EXPECT_FALSE(frame.IsEraseMode());
}

TEST_F(FrameCommands, OnlyWebAddressesAndAnExistingHelpFileReachTheDesktopOpener)
{
    testsupport::UrlOpenerRecorder opener({"http", "https", "file", "mailto", "javascript"});
    CMainFrame& frame = Create();
    frame.OnCommand(CMainFrame::kCmdWebSite);
    frame.OnCommand(CMainFrame::kCmdFeedback);
    frame.OnCommand(CMainFrame::kCmdHelpLink);  // string 1033 is in no table
    frame.OnCommand(CMainFrame::kCmdHelpTopics);  // no help file yet
    EXPECT_EQ(opener.Opened(), (std::vector<QString>{"https://www.example.com/", "https://forum.example.com/"}));
    for (const char* address : {"file:///etc/passwd", "mailto:a@b.c", "javascript:alert(1)", "http:///x", "/bin/sh"})
        EXPECT_FALSE(CMainFrame::OpenWebAddress(address)) << address;
    EXPECT_EQ(opener.Opened().size(), 2u);

    testsupport::WriteFile(m_app->ProgramFolder() + "/Kavlo.chm", "help");
    frame.OnCommand(CMainFrame::kCmdHelpTopics);
    ASSERT_EQ(opener.Opened().size(), 3u);
    EXPECT_TRUE(opener.Opened().back().endsWith("/Kavlo.chm"));
    EXPECT_TRUE(opener.Opened().back().startsWith("file://"));

    EXPECT_EQ(CMainFrame::LccPageAddress("A&B"),
              "http://127.0.0.1:4000/KavloServices/dynamic/index?UserName=A%26B&bo=lcc");
    EXPECT_EQ(CMainFrame::LccPageAddress(Gbk("张 x=1")),
              "http://127.0.0.1:4000/KavloServices/dynamic/index?UserName=%D5%C5+x%3D1&bo=lcc");
    EXPECT_FALSE(frame.OnUpdateCommand(CMainFrame::kCmdLcc).enabled);
}

TEST_F(FrameCommands, TheRightsOfTheWebTerminalGateExpressAndBackOffice)
{
    CMainFrame& frame = Create();
    QxFunctionSwitches::Set({1, 1, 1, 0, 1, 1, 0, 0, 1, 1, 1});
    const int before = CDlgExpress::ShowRequests();
    frame.OnCommand(CMainFrame::kCmdExpress);
    EXPECT_EQ(CDlgExpress::ShowRequests(), before);
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text, Gbk("没有相关权限"));
    EXPECT_FALSE(frame.OnUpdateCommand(CMainFrame::kCmdBackOffice).enabled);

    QxFunctionSwitches::Set({1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1});
    frame.OnCommand(CMainFrame::kCmdExpress);
    EXPECT_EQ(CDlgExpress::ShowRequests(), before + 1);
    EXPECT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_TRUE(frame.OnUpdateCommand(CMainFrame::kCmdBackOffice).enabled);
}

TEST_F(FrameCommands, TheBackOfficeSettingsClearTheOrderDeliverysLoginOnlyAfterOk)
{
    CMainFrame& frame = Create();
    CPelvoraOrderDelivery::CreateForTests();
    for (int button : {2, 1}) {  // Cancel, then OK
        shelltest::WhenModal<CDlgUserParam>([button](CDlgUserParam& dialog) {
            qobject_cast<QAbstractButton*>(platform::GetDlgItem(&dialog, button))->click();
        });
        frame.OnCommand(CMainFrame::kCmdBackOffice);
        EXPECT_EQ(CPelvoraOrderDelivery::Existing()->LoginClears(), button == 1 ? 1 : 0) << button;
    }
}

TEST_F(FrameCommands, MinimisingPutsTheRefundFormAwayAndRestoringBringsItBackWithItsTexts)
{
    // As the program does before its first window: the forms' face resolves to a CJK font.
    InstallChineseFaceSubstitutes();
    CMainFrame& frame = Create();
    frame.show();
    ReopenTrfdShowDlg();
    CDlgTrfdShow* form = GetTrfdShowDlg();
    ASSERT_TRUE(form->HasWindow());
    form->SetFieldText(5003, "2345678901");
    form->SetFieldText(5012, "1200");
    form->SetFieldText(5013, "CC");
    OpenTrfdChooseDlg(0);
    ASSERT_TRUE(GetTrfdChooseDlg()->HasWindow());
    platform::SendMessage(frame.Target(), CMainFrame::WM_SYSCOMMAND, CMainFrame::SC_MINIMIZE, 0);
    EXPECT_TRUE(frame.isMinimized());
    EXPECT_FALSE(form->HasWindow());
    EXPECT_FALSE(GetTrfdChooseDlg()->HasWindow());
    frame.showNormal();
    ASSERT_TRUE(form->HasWindow());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->FieldText(5003), "2345678901");
    EXPECT_EQ(form->FieldText(5012), "1200");
    EXPECT_EQ(form->FieldText(5013), "CC");
    EXPECT_EQ(form->FieldText(5007), "0000");
    // 60 % by 80 % of the screen, centred.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(form->size(), QSize(screen.width() * 6 / 10, screen.height() * 8 / 10));
    EXPECT_EQ(form->pos(), QPoint((screen.width() - form->width()) / 2, (screen.height() - form->height()) / 2));
    // Without a form shown, minimising and restoring open none.
    form->DestroyWindow();
    frame.showMinimized();
    frame.showNormal();
    EXPECT_FALSE(form->HasWindow());
}

TEST_F(FrameCommands, AUserSwitchHidesBothRefundDialogs)
{
    InstallChineseFaceSubstitutes();
    CMainFrame& frame = Create();
    frame.show();
    Open(0);
    OpenTrfdChooseDlg(0);
    ReopenTrfdShowDlg();
    CDlgTrfdChoose* entry = GetTrfdChooseDlg();
    CDlgTrfdShow* form = GetTrfdShowDlg();
    ASSERT_TRUE(entry->isVisible());
    ASSERT_TRUE(form->isVisible());
    frame.CloseAllUserWindows();
    EXPECT_FALSE(entry->isVisible());
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(entry->HasWindow());
}

TEST_F(FrameCommands, TheLccPopupIsMadeOnceAtTheFramesBottomRight)
{
    // As the program does before its first window: the popup's face resolves to a CJK font.
    InstallChineseFaceSubstitutes();
    CMainFrame& frame = Create();
    frame.setGeometry(100, 100, 900, 700);
    frame.show();
    frame.ShowLccDialog();
    CLccDlg* popup = CLccDlg::Instance();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    // It slides up into its place inside the frame's bottom-right corner.
    ASSERT_NE(popup->Slide(), nullptr);
    const QRect place = popup->Slide()->endValue().toRect();
    const QRect outer = frame.frameGeometry();
    EXPECT_GT(place.right(), outer.right() - 20);
    EXPECT_LT(place.right(), outer.right());
    EXPECT_GT(place.bottom(), outer.bottom() - 80);
    EXPECT_LT(place.bottom(), outer.bottom() - 2);
    frame.ShowLccDialog();
    EXPECT_EQ(CLccDlg::Instance(), popup);
}

TEST(FrameMenu, TheEnglishSettingsPopupIsFoundThroughItsMnemonic)
{
    ASSERT_TRUE(platform::LoadLanguageModule("KavloEn"));
    CKavloApp app({"-KavloStartOuter"});
    app.TakeProgramFolder();
    auto frame = std::make_unique<CMainFrame>(app);
    ASSERT_TRUE(frame->LoadFrame());
    app.SetMainFrame(std::move(frame));
    QMenu* settings = app.MainFrame()->GetSettingsMenu();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->title(), "Se&ttings");
    EXPECT_EQ(settings->actions().back()->data().toUInt(), CMainFrame::kCmdBatchSettings);
    EXPECT_NE(Item(*settings, CMainFrame::kCmdColorScreen), nullptr);
}

} // namespace
