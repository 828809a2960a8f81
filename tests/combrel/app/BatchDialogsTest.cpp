// The batch print and void dialogs offscreen, clicked with QTest, their timers driven
// through OnTimer, against recorded print and void requests.
#include "CombrelTestSupport.h"

#include "combrel/app/BatchDialogs.h"
#include "combrel/core/ItineraryIni.h"
#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace combreltest;

namespace {

using Requests = std::vector<std::string>;
const std::string kPrinted = combrel::kPrintStatusText;

TicketJob Record(const std::string& ticketNo, const std::string& receiptNo, bool ok = true,
                 const std::string& result = "Succeed")
{
    TicketJob job;
    job.ticketNo = ticketNo;
    job.pnr = "P" + ticketNo.substr(ticketNo.size() > 3 ? ticketNo.size() - 3 : 0);
    job.fare = "100.00";
    job.result = result;
    job.printed = ok;
    job.receiptNo = receiptNo;
    job.document = "<doc/>";
    return job;
}

std::string Ticket(int i) { return "781123456789" + std::to_string(i % 10); }

class Batch : public testing::Test {
protected:
    void SetUp() override
    {
        PlaceLanguageModules();
        ASSERT_TRUE(platform::LoadLanguageModule("JourneyCn"));
        BatchActions actions;
        actions.print = [this](const std::string& ticketNo, const std::string& pnr) {
            m_requests.push_back("print " + ticketNo + " " + pnr);
            return m_printOk;
        };
        actions.voidReceipt = [this](const std::string& ticketNo, const std::string& receiptNo) {
            m_requests.push_back("void " + ticketNo + " " + receiptNo);
        };
        actions.returnResults = [this] { m_requests.push_back("return"); };
        m_print = std::make_unique<CDlgTicketPrint>(actions, nullptr);
        m_void = std::make_unique<CDlgVoucherInvalid>(actions);
    }

    // A filled print dialog of `rows` results, shown as the frame leaves it after a run.
    void Fill(int rows)
    {
        m_print->Reset();
        m_print->ShowForRun(true);
        for (int i = 0; i < rows; ++i) {
            m_print->AddResultRow(Record(Ticket(i), "000000000" + std::to_string(i % 10)));
        }
        m_print->SetTotal(rows);
        m_print->MarkFilled(true);
    }
    void Tick(int first, int count)
    {
        for (int i = first; i < first + count; ++i) {
            m_print->List()->topLevelItem(i)->setCheckState(0, Qt::Checked);
        }
    }
    QPushButton* Button(QWidget* dialog, int id) { return qobject_cast<QPushButton*>(platform::GetDlgItem(dialog, id)); }
    void Click(int id)
    {
        QPushButton* button = Button(m_print.get(), id);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void ClickHeader()
    {
        QHeaderView* header = m_print->List()->header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
    }
    void SetPause(const char* text)
    {
        auto* box = qobject_cast<QLineEdit*>(platform::GetDlgItem(m_print.get(), CDlgTicketPrint::kPause));
        ASSERT_NE(box, nullptr);
        box->selectAll();
        QTest::keyClicks(box, text);
    }
    bool CommandsEnabled() { return Button(m_print.get(), CDlgTicketPrint::kPrintAll)->isEnabled(); }
    static std::string Asked(int n)
    {
        return platform::Utf8ToGbk("当前已打印完" + std::to_string(n) + "张行程单，继续吗？");
    }
    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& box : m_boxes.Shown()) {
            texts.push_back(box.text);
        }
        return texts;
    }

    platform::MessageBoxScript m_boxes;
    Requests m_requests;
    bool m_printOk = true;
    std::unique_ptr<CDlgTicketPrint> m_print;
    std::unique_ptr<CDlgVoucherInvalid> m_void;
};

TEST_F(Batch, TickingSetsTheIntervalTheHeaderTicksAllAndDeletingRenumbers)
{
    Fill(14);
    EXPECT_EQ(m_print->PauseEvery(), 0);
    Tick(0, 12);
    EXPECT_EQ(m_print->PauseEvery(), 10) << "at most 10";
    m_print->List()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    m_print->List()->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(m_print->PauseEvery(), 10);
    for (int i = 2; i < 5; ++i) {
        m_print->List()->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    }
    EXPECT_EQ(m_print->PauseEvery(), 7) << "unticking below the interval lowers it";

    ClickHeader();
    EXPECT_EQ(m_print->CheckedCount(), 14);
    EXPECT_TRUE(m_print->List()->headerItem()->data(0, Qt::UserRole).toBool()) << "the ticked picture";
    ClickHeader();
    EXPECT_EQ(m_print->CheckedCount(), 0);
    EXPECT_FALSE(m_print->List()->headerItem()->data(0, Qt::UserRole).toBool());

    // Rows 2, 3 and 6 go; the rest count from 1 again.
    for (int i : {1, 2, 5}) {
        m_print->List()->topLevelItem(i)->setCheckState(0, Qt::Checked);
    }
    Click(CDlgTicketPrint::kDeleteChecked);
    ASSERT_EQ(m_print->List()->topLevelItemCount(), 11);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(m_print->Text(i, CDlgTicketPrint::kNumberColumn), std::to_string(i + 1));
    }
    EXPECT_EQ(m_print->Text(1, CDlgTicketPrint::kTicketColumn), Ticket(3));
    EXPECT_EQ(m_print->Text(3, CDlgTicketPrint::kTicketColumn), Ticket(6));
    EXPECT_EQ(m_print->PauseEvery(), 0);
    EXPECT_TRUE(CommandsEnabled());

    // The header does nothing before the list is filled for a run.
    m_print->Reset();
    m_print->AddResultRow(Record(Ticket(1), "1"));
    ClickHeader();
    EXPECT_EQ(m_print->CheckedCount(), 0);
}

TEST_F(Batch, APrintRunAsksEveryFewPrintsButNotAfterTheLastAndCancelEndsIt)
{
    Fill(10);
    Tick(0, 10);
    SetPause("3");
    EXPECT_EQ(m_print->PauseEvery(), 3);
    m_boxes.Answer({platform::IDOK, platform::IDOK, platform::IDOK});
    Click(CDlgTicketPrint::kPrintAll);
    EXPECT_TRUE(m_print->IsRunning());
    EXPECT_FALSE(CommandsEnabled());
    EXPECT_EQ(m_print->RunningTimers(), (std::vector<std::pair<int, int>>{{111, 12000}}));
    for (int tick = 0; tick < 10; ++tick) {
        m_print->OnTimer(CDlgTicketPrint::kPrintTimer);
    }
    EXPECT_EQ(m_requests.size(), 10u) << "one print per tick";
    EXPECT_EQ(m_requests.front(), "print " + Ticket(0) + " P890");
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{Asked(3), Asked(6), Asked(9)}));
    EXPECT_TRUE(m_print->IsRunning()) << "the run ends on the tick after the last print";
    m_print->OnTimer(CDlgTicketPrint::kPrintTimer);
    EXPECT_FALSE(m_print->IsRunning());
    EXPECT_TRUE(CommandsEnabled());
    EXPECT_TRUE(m_print->RunningTimers().empty());
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(m_print->Text(i, CDlgTicketPrint::kStatusColumn), kPrinted);
    }

    // A fresh list: Cancel at the first question ends the run after three prints.
    Fill(10);
    Tick(0, 10);
    SetPause("3");
    m_requests.clear();
    const size_t asked = m_boxes.Shown().size();
    m_boxes.Answer({platform::IDCANCEL});
    Click(CDlgTicketPrint::kPrintAll);
    for (int tick = 0; tick < 5; ++tick) {
        m_print->OnTimer(CDlgTicketPrint::kPrintTimer);
    }
    EXPECT_EQ(m_requests.size(), 3u);
    EXPECT_EQ(m_boxes.Shown().size(), asked + 1);
    EXPECT_FALSE(m_print->IsRunning());
    EXPECT_TRUE(m_print->RunningTimers().empty());
}

TEST_F(Batch, RowsAlreadyPrintedAreToldTogetherAtTheEnd)
{
    Fill(4);
    Tick(1, 2);
    Click(CDlgTicketPrint::kPrintAll);
    for (int tick = 0; tick < 3; ++tick) {
        m_print->OnTimer(CDlgTicketPrint::kPrintTimer);
    }
    ASSERT_EQ(m_requests.size(), 2u);
    EXPECT_TRUE(m_boxes.Shown().empty());

    // All four again, asking every 10: only the two new ones print.
    ClickHeader();
    SetPause("10");
    m_requests.clear();
    m_boxes.Answer({platform::IDOK});
    Click(CDlgTicketPrint::kPrintAll);
    for (int tick = 0; tick < 4 && m_print->IsRunning(); ++tick) {
        m_print->OnTimer(CDlgTicketPrint::kPrintTimer);
    }
    EXPECT_EQ(m_requests, (Requests{"print " + Ticket(0) + " P890", "print " + Ticket(3) + " P893"}));
    EXPECT_FALSE(m_print->IsRunning());
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"These tickets " + Ticket(1) + "," + Ticket(2) +
                                                    ", were already been successfull printed!"}));

    // A failed print leaves the status empty and goes on at once.
    Fill(2);
    ClickHeader();
    m_printOk = false;
    m_requests.clear();
    Click(CDlgTicketPrint::kPrintAll);
    m_print->OnTimer(CDlgTicketPrint::kPrintTimer);
    EXPECT_EQ(m_requests.size(), 2u);
    EXPECT_EQ(m_print->Text(0, CDlgTicketPrint::kStatusColumn), "");
    EXPECT_FALSE(m_print->IsRunning());
}

TEST_F(Batch, AnIntervalLeftAtZeroNeverAsks)
{
    Fill(3);
    Tick(0, 3);
    Click(CDlgTicketPrint::kPrintAll);
    for (int tick = 0; tick < 4; ++tick) {
        m_print->OnTimer(CDlgTicketPrint::kPrintTimer);
    }
    ASSERT_FALSE(m_print->IsRunning());
    ASSERT_EQ(m_requests.size(), 3u);
    // Unticked, then ticked again while the position lies past them: the interval stays 0.
    ClickHeader();
    ClickHeader();
    ASSERT_EQ(m_print->CheckedCount(), 3);
    EXPECT_EQ(m_print->PauseEvery(), 0);
    m_boxes.Answer({platform::IDOK});
    Click(CDlgTicketPrint::kPrintAll);
    m_print->OnTimer(CDlgTicketPrint::kPrintTimer);
    EXPECT_FALSE(m_print->IsRunning());
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"These tickets " + Ticket(0) + "," + Ticket(1) + "," + Ticket(2) +
                                                    ", were already been successfull printed!"}))
        << "only the report, no question";
}

TEST_F(Batch, AVoidRunTakesOneReceiptEveryThreeSecondsAndOnlyNumbers)
{
    m_print->Reset();
    m_print->ShowForRun(true);
    m_print->AddResultRow(Record(Ticket(1), "0000000001"));
    m_print->AddResultRow(Record(Ticket(2), "", true));
    m_print->AddResultRow(Record(Ticket(3), "", false, "RECEIPT NOT FOUND"));
    m_print->AddResultRow(Record(Ticket(4), "0000000004"));
    m_print->AddResultRow(Record(Ticket(5), "0000000005"));
    m_print->MarkFilled(true);
    Tick(0, 4);
    Click(CDlgTicketPrint::kVoidChecked);
    EXPECT_EQ(m_print->RunningTimers(), (std::vector<std::pair<int, int>>{{112, 3000}}));
    m_print->OnTimer(CDlgTicketPrint::kVoidTimer);
    EXPECT_EQ(m_requests, (Requests{"void " + Ticket(1) + " 0000000001"}));
    m_print->OnTimer(CDlgTicketPrint::kVoidTimer);
    m_print->OnTimer(CDlgTicketPrint::kVoidTimer);
    EXPECT_EQ(m_requests, (Requests{"void " + Ticket(1) + " 0000000001", "void " + Ticket(2) + " ",
                                    "void " + Ticket(4) + " 0000000004"}))
        << "the row with a host error is passed over";
    EXPECT_TRUE(m_boxes.Shown().empty());
    m_boxes.Answer({platform::IDOK});
    m_print->OnTimer(CDlgTicketPrint::kVoidTimer);
    EXPECT_FALSE(m_print->IsRunning());
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"There is something wrong with tickets " + Ticket(3) +
                                                    ", those who can't be invalidated!"}));

    // The host's answers mark the rows, whichever form the number has.
    m_print->OnVoidReply(Ticket(1), "0000000001", "");
    EXPECT_EQ(m_print->Text(0, CDlgTicketPrint::kStatusColumn), combrel::kVoidStatusText);
    m_print->OnVoidReply(Ticket(4), "0000000009", "");
    EXPECT_EQ(m_print->Text(3, CDlgTicketPrint::kStatusColumn), "") << "another receipt";
}

TEST_F(Batch, VoidAnswersMatchEitherFormOfTheTicketNumber)
{
    m_print->AddResultRow(Record("781-1234567890", "0000000001"));
    m_print->AddResultRow(Record("7812234567890", "0000000002"));
    m_print->OnVoidReply("7811234567890", "0000000001", "");
    m_print->OnVoidReply("781-2234567890", "0000000002", "REFUSED");
    EXPECT_EQ(m_print->Text(0, CDlgTicketPrint::kStatusColumn), combrel::kVoidStatusText);
    EXPECT_EQ(m_print->Text(1, CDlgTicketPrint::kStatusColumn), "REFUSED");

    m_void->AddResultRow(Record("781-1234567890", "0000000001", false, "ERR"));
    m_void->OnVoidReply("7811234567890", "0000000001", "Succeed");
    EXPECT_EQ(m_void->Text(0, CDlgVoucherInvalid::kVoidColumn), "Obsolete");
    EXPECT_EQ(m_void->Text(0, CDlgVoucherInvalid::kResultColumn), "Succeed");
    EXPECT_EQ(OtherTicketForm("12345"), "");
}

TEST_F(Batch, TheVoidDialogVoidsOnAClickInTheLastColumnOnly)
{
    m_void->Reset();
    m_void->ShowForRun();
    m_void->AddResultRow(Record(Ticket(1), "0000000001", false, "ERR"));
    m_void->AddResultRow(Record(Ticket(2), "0000000002", false, "\xB8\xC3\xC6\xB1\xD2\xD1\xBE\xAD\xD7\xF7\xB7\xCF"));  // 该票已经作废
    m_void->AddResultRow(Record(Ticket(3), "0000000003", true));
    m_void->SetTotal(3);
    EXPECT_EQ(m_void->Text(0, CDlgVoucherInvalid::kVoidColumn), "Invalidate");
    EXPECT_EQ(m_void->Text(1, CDlgVoucherInvalid::kVoidColumn), "Obsolete");
    EXPECT_EQ(m_void->Text(2, CDlgVoucherInvalid::kVoidColumn), "Obsolete");
    EXPECT_EQ(platform::GetDlgItem(m_void.get(), CDlgVoucherInvalid::kListed)->property("text").toString(), "3");

    QTreeWidget* list = m_void->List();
    auto click = [&](int row, int column) {
        const QRect cell = list->visualRect(list->model()->index(row, column));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    };
    click(0, CDlgVoucherInvalid::kVoidColumn);
    EXPECT_TRUE(m_requests.empty()) << "clicks wait for the run to finish";
    m_void->EnableClicks(true);
    click(0, CDlgVoucherInvalid::kTicketColumn);
    EXPECT_TRUE(m_requests.empty());
    EXPECT_EQ(platform::GetDlgItem(m_void.get(), CDlgVoucherInvalid::kClicked)->property("text").toString(), "1");
    click(0, CDlgVoucherInvalid::kVoidColumn);
    EXPECT_EQ(m_requests, (Requests{"void " + Ticket(1) + " 0000000001"}));
    m_boxes.Answer({platform::IDOK});
    click(1, CDlgVoucherInvalid::kVoidColumn);
    EXPECT_EQ(m_requests.size(), 1u) << "nothing sent for a voided receipt";
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"This ticket was already obsolete!"}));
    // A refusal leaves the receipt to void again.
    m_void->OnVoidReply(Ticket(1), "0000000001", "REFUSED");
    EXPECT_EQ(m_void->Text(0, CDlgVoucherInvalid::kVoidColumn), "Invalidate");
    EXPECT_EQ(m_void->Text(0, CDlgVoucherInvalid::kResultColumn), "REFUSED");
}

TEST_F(Batch, EnterAndEscapeKeepTheDialogsOpenAndTheCloseBoxHidesAndResets)
{
    Fill(3);
    m_void->ShowForRun();
    m_void->AddResultRow(Record(Ticket(1), "1"));
    for (QDialog* dialog : {static_cast<QDialog*>(m_print.get()), static_cast<QDialog*>(m_void.get())}) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            QTest::keyClick(dialog, key);
            EXPECT_TRUE(dialog->isVisible()) << key;
        }
        dialog->close();
        EXPECT_FALSE(dialog->isVisible());
    }
    EXPECT_EQ(m_print->List()->topLevelItemCount(), 0);
    EXPECT_FALSE(m_print->IsFilled());
    EXPECT_EQ(m_void->List()->topLevelItemCount(), 0);
    EXPECT_TRUE(m_requests.empty()) << "Enter pressed no button";

    Fill(1);
    Click(CDlgTicketPrint::kReturn);
    EXPECT_EQ(m_requests, (Requests{"return"}));
}

} // namespace
