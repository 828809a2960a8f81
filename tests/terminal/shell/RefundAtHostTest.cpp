// The refund dialogs in the real frame against the host simulator (tests/peers/hostsim/refund):
// the entries reach the host in turn and its answers open the refund form.
#include "HostLinkFixture.h"
#include "ShellTestSupport.h"

#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"
#include "terminal/common/qt/Fonts.h"
#include "terminal/assistants/DlgRtkt.h"
#include "terminal/assistants/DlgTrfdChoose.h"
#include "terminal/assistants/DlgTrfdShow.h"
#include "terminal/session/ChildFrame.h"
#include "terminal/session/KavloView.h"
#include "terminal/shell/controls/MDITabs.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QTextEdit>
#include <QMdiArea>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace hostlinktest;
using testsupport::WaitUntil;

class RefundAtHost : public HostLinkFrame {
protected:
    void SetUp() override
    {
        HostLinkFrame::SetUp();
        shelltest::ProgramFolder();
        // As the program does before its first window: the dialogs' face resolves to a CJK font.
        InstallChineseFaceSubstitutes();
        // The refund host's script folder, as it is in the repository.
        const std::filesystem::path folder = std::filesystem::path(KAVLO_SOURCE_DIR) / "tests/peers/hostsim/refund";
        std::map<std::string, std::string> files;
        for (const auto& file : std::filesystem::directory_iterator(folder)) {
            std::ifstream in(file.path(), std::ios::binary);
            std::ostringstream content;
            content << in.rdbuf();
            files[file.path().filename().string()] = content.str();
        }
        const std::string hostTxt = files["host.txt"];
        files.erase("host.txt");
        StartHost(hostTxt, files);
    }

    // A signed-in frame with the host's one session, its window active.
    CKavloDoc* ConnectOneSession(CMainFrame& frame)
    {
        ConnectFrame(frame);
        EXPECT_TRUE(WaitUntil([&] { return frame.CanSendToHost() && Documents().size() == 1; }));
        if (Documents().empty())
            return nullptr;
        CKavloDoc* doc = Documents()[0];
        frame.MdiClient()->setActiveSubWindow(frame.SessionTemplate().Frame(doc));
        return doc;
    }

    // The entry dialog with the printer and ticket numbers typed, the kind clicked.
    CDlgTrfdChoose* TypeIntoEntry(int kindId, const char* printer, const char* ticket)
    {
        OpenTrfdChooseDlg(0);
        CDlgTrfdChoose* entry = GetTrfdChooseDlg();
        EXPECT_TRUE(entry->HasWindow());
        qobject_cast<QAbstractButton*>(platform::GetDlgItem(entry, kindId))->click();
        for (const auto& [id, text] : {std::pair{int(CDlgTrfdChoose::IDC_PRINTER_NO), printer},
                                       std::pair{int(CDlgTrfdChoose::IDC_TICKET_NO), ticket}}) {
            auto* edit = qobject_cast<QLineEdit*>(platform::GetDlgItem(entry, id));
            if (edit->isEnabled())
                QTest::keyClicks(edit, QString::fromLatin1(text));
        }
        return entry;
    }

    std::vector<std::string> HostEntries() const
    {
        std::vector<std::string> entries;
        for (const std::string& event : m_host->Events())
            if (event.rfind("entry ", 0) == 0)
                entries.push_back(event.substr(6));
        return entries;
    }
};

TEST_F(RefundAtHost, AnInternationalTicketIsQueriedAtTheHostAndTheFormOpensWithItsData)
{
    CMainFrame& frame = Create();
    CKavloDoc* doc = ConnectOneSession(frame);
    ASSERT_NE(doc, nullptr);
    CDlgTrfdChoose* entry = TypeIntoEntry(CDlgTrfdChoose::IDC_KIND_INTERNATIONAL, "12", "9991234567890");
    qobject_cast<QAbstractButton*>(platform::GetDlgItem(entry, CDlgTrfdChoose::IDC_CONFIRM))->click();
    EXPECT_EQ(entry->GetState(), CDlgTrfdChoose::kTicketQueries);
    CDlgTrfdShow* form = GetTrfdShowDlg();
    ASSERT_TRUE(WaitUntil([&] { return form->HasWindow(); })) << testing::PrintToString(m_host->Events());
    // Each query went after the answer to the one before.
    const std::vector<std::string> entries = HostEntries();
    ASSERT_EQ(entries.size(), 4u) << testing::PrintToString(entries);
    EXPECT_EQ(entries[0].rfind("CVOF:", 0), 0u) << entries[0];
    EXPECT_EQ(std::vector<std::string>(entries.begin() + 1, entries.end()),
              (std::vector<std::string>{"DETR:TN/999-1234567890", "DETR:TN/999-1234567890,X", "RTKT:/999-1234567890"}));
    EXPECT_EQ(form->GetFormState(), CDlgTrfdShow::kTicketForm);
    EXPECT_EQ(entry->GetState(), CDlgTrfdChoose::kTicketQueries);
    EXPECT_FALSE(entry->isVisible());
    EXPECT_EQ(form->GetFormDocument(), doc);
    EXPECT_EQ(form->FieldText(CDlgTrfdShow::IDC_PRINTER_NUMBER), "12");
    EXPECT_EQ(form->FieldText(5002), "999");
    EXPECT_EQ(form->FieldText(5003), "1234567890");
    EXPECT_EQ(form->FieldText(5006), "1");
    EXPECT_EQ(form->FieldText(5011), "ZHANG/SAN MR");
    EXPECT_EQ(form->FieldText(5012), "1200.00");
    EXPECT_EQ(form->FieldText(5072), "3");
    EXPECT_EQ(form->FieldText(5016), "CN");
    EXPECT_EQ(form->FieldText(5017), "90.00");
    EXPECT_EQ(form->FieldText(5018), "YQ");
    EXPECT_EQ(form->FieldText(5019), "50.00");
}

TEST_F(RefundAtHost, TheHostsFormAnswersADomesticRefundEntry)
{
    CMainFrame& frame = Create();
    CKavloDoc* doc = ConnectOneSession(frame);
    ASSERT_NE(doc, nullptr);
    CDlgTrfdChoose* entry = TypeIntoEntry(CDlgTrfdChoose::IDC_KIND_DOMESTIC, "12", "");
    qobject_cast<QAbstractButton*>(platform::GetDlgItem(entry, CDlgTrfdChoose::IDC_CONFIRM))->click();
    EXPECT_EQ(entry->GetState(), CDlgTrfdChoose::kEntrySent);
    CDlgTrfdShow* form = GetTrfdShowDlg();
    ASSERT_TRUE(WaitUntil([&] { return form->HasWindow(); })) << testing::PrintToString(m_host->Events());
    EXPECT_EQ(HostEntries(), std::vector<std::string>{"TRFD:A/12/D"});
    EXPECT_EQ(entry->GetState(), CDlgTrfdChoose::kIdle);
    EXPECT_EQ(form->GetFormState(), CDlgTrfdShow::kHostForm);
    EXPECT_FALSE(entry->isVisible());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->FieldText(CDlgTrfdShow::IDC_PRINTER_NUMBER), "12");
    EXPECT_EQ(form->GetFormDocument(), doc);
}

TEST_F(RefundAtHost, TheRtktDialogShowsATicketsRecordAndAsksForAnotherOnADoubleClick)
{
    CMainFrame& frame = Create();
    CKavloDoc* doc = ConnectOneSession(frame);
    ASSERT_NE(doc, nullptr);
    CDlgRtkt* dialog = frame.RtktDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isVisible());
    CKavloView* view = frame.SessionTemplate().MainView(doc);
    ASSERT_NE(view, nullptr);

    view->OnTicketCommand(CKavloView::kCmdTicketRtkt, "999-1234567890");
    ASSERT_TRUE(WaitUntil([&] { return dialog->isVisible(); })) << testing::PrintToString(m_host->Events());
    EXPECT_EQ(HostEntries(), std::vector<std::string>{"RTKT:999-1234567890"});
    EXPECT_NE(dialog->ReplyText().find("999-1234567890  01JAN27    CNY1200.00"), std::string::npos) << dialog->ReplyText();
    EXPECT_TRUE(dialog->ReplyPane()->toPlainText().contains(QStringLiteral("ZHANG/SAN MR")));
    EXPECT_EQ(dialog->NotifyWindow(), view->Target());
    EXPECT_EQ(dialog->TicketList()->currentRow(), 0);
    EXPECT_FALSE(doc->IsWaitingRtkt());

    // Another ticket of the screen, asked for by a double click.
    dialog->AddTicketNumber("999-2222222222");
    dialog->ShowReply();
    QListWidget* list = dialog->TicketList();
    ASSERT_EQ(list->count(), 2);
    const QPoint second = list->visualItemRect(list->item(1)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second);
    EXPECT_EQ(dialog->RequestedTicket(), "999-2222222222");
    EXPECT_EQ(list->currentRow(), 1);
    ASSERT_TRUE(WaitUntil([&] { return dialog->ReplyText().find("LI/SI MS") != std::string::npos; }))
        << testing::PrintToString(HostEntries());
    EXPECT_EQ(HostEntries(), (std::vector<std::string>{"RTKT:999-1234567890", "RTKT:999-2222222222"}));

    // Closed: the list empties and the view brings back the screen before the last query.
    dialog->close();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(dialog->TicketNumbers().empty());
    ASSERT_TRUE(WaitUntil([&] { return HostEntries().size() == 3; })) << testing::PrintToString(HostEntries());
    EXPECT_EQ(HostEntries().back(), "RTKT:999-1234567890");
    EXPECT_FALSE(dialog->isVisible());
}

} // namespace
