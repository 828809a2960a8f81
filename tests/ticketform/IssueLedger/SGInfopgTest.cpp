// The ticket data dialog offscreen, filled by typing: what it stores from the grid and the
// fields, the fares it computes, the samples it builds, the checks and the output of a print.
#include "LedgerTestSupport.h"

#include "platform/Text.h"
#include "ticketdata/JobFile.h"
#include "ticketdata/PnrXmlParser.h"
#include "ticketform/IssueLedger/HistoryEdit.h"
#include "support/UrlOpenerRecorder.h"
#include "terminal/shell/controls/HyperLink.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>

namespace {

using ledgertest::LedgerDialogTest;
using ledgertest::ReadyRecord;
using ledgertest::Segment;

// Sends real key events, so the cell's own input handling takes part: typing \"pek\" is expected
// to store PEK. The cell is emptied first because it may already hold a value from the record.
void TypeCell(CSGInfopg& dialog, int row, int column, const char* text)
{
    CHistoryEdit* cell = dialog.Cell(row, column);
    cell->clear();
    QTest::keyClicks(cell, QString::fromUtf8(text));
}

// Cells that are not named keep what they had, so a row filled from the record can be completed
// rather than replaced.
void TypeRow(CSGInfopg& dialog, int row, std::initializer_list<std::pair<int, const char*>> cells)
{
    for (const auto& [column, text] : cells) {
        TypeCell(dialog, row, column, text);
    }
}

// The cast is unchecked: the widget has to be a line edit. The fare calculation, for one, is a
// QPlainTextEdit and cannot be passed here.
void Type(QWidget* edit, const char* text)
{
    static_cast<QLineEdit*>(edit)->clear();
    QTest::keyClicks(edit, QString::fromUtf8(text));
}

// Empties the rows scrolled out of view too. Open has filled the grid from the record, so a
// leftover airport such as SHA in row 1 would otherwise add a segment the case did not type.
void ClearGrid(CSGInfopg& dialog)
{
    for (int r = 0; r < issueledger::kGridRows; ++r) {
        for (int c = 0; c < issueledger::kGridColumns; ++c) {
            dialog.Cell(r, c)->SetTextQuietly(QString());
        }
    }
}

// One row of the table test. An empty act or check is skipped. For a printing case the boxes also
// decide the outcome: an empty list means that the print must succeed, a filled one that it must
// be refused.
struct DialogCase {
    const char* name;
    ticketdata::PnrRecord record;
    std::function<void(CSGInfopg&)> act;  // the operator's work; the test then saves or prints
    bool print;
    std::vector<std::string> boxes;       // UTF-8, in order
    std::function<void(const CSGInfopg&, const ticketdata::PnrRecord& saved)> check;
};

class DialogCases : public LedgerDialogTest, public testing::WithParamInterface<DialogCase> {};

// Starts from a record that can be printed and lets the case spoil just what it is about, so a
// refusal can be traced to that one change.
ticketdata::PnrRecord Kind(int kind, std::function<void(ticketdata::PnrRecord&)> change = {})
{
    ticketdata::PnrRecord record = ReadyRecord(kind);
    if (change) {
        change(record);
    }
    return record;
}

// Writes each segment as origin-destination with a trailing space, so two segments give \"PEK-SHA
// SHA-CAN \" and none gives an empty string.
std::string Airports(const ticketdata::PnrRecord& record)
{
    std::string text;
    for (const auto& s : record.segments) {
        text += s.strOrigin + "-" + s.strDest + " ";
    }
    return text;
}

// The records are built during static initialisation, before a dialog exists; work on widgets
// therefore belongs in act and check, which run inside the test. Kind 0 stands for international
// tickets here and kind 2 for domestic ones.
const DialogCase kDialogCases[] = {
    {"ThreeAirportsGiveTwoSegments", Kind(2),
     [](CSGInfopg& d) {
         // A segment runs from the airport in one row to the airport in the next, so n airports in
         // a row give n-1 segments. The origin and destination field takes the first and the last:
         // PEK, SHA, CAN becomes PEK/CAN.
         ClearGrid(d);
         TypeCell(d, 0, 0, "pek");
         TypeCell(d, 1, 0, "SHA");
         TypeCell(d, 2, 0, "CAN");
     },
     false, {},
     [](const CSGInfopg&, const ticketdata::PnrRecord& saved) {
         EXPECT_EQ(Airports(saved), "PEK-SHA SHA-CAN ");
         EXPECT_EQ(saved.strOriginDest, "PEK/CAN");
     }},
    {"AnEmptyAirportEndsTheSegments", Kind(2),
     [](CSGInfopg& d) {
         ClearGrid(d);
         TypeCell(d, 0, 0, "PEK");
         // Row 2 stays empty, so the chain stops at SHA and the CAN in row 3 is ignored instead of
         // being joined across the gap.
         TypeCell(d, 1, 0, "SHA");
         TypeCell(d, 3, 0, "CAN");
     },
     false, {}, [](const CSGInfopg&, const ticketdata::PnrRecord& saved) { EXPECT_EQ(Airports(saved), "PEK-SHA "); }},
    {"OneAirportGivesNoSegmentAndCannotPrint", Kind(2),
     [](CSGInfopg& d) {
         ClearGrid(d);
         TypeCell(d, 0, 0, "PEK");
     },
     true, {"请检查航段信息"},
     [](const CSGInfopg&, const ticketdata::PnrRecord& saved) { EXPECT_TRUE(saved.segments.empty()); }},
    {"VoidFlightIsASurfaceSegment", Kind(2),
     [](CSGInfopg& d) {
         d.Cell(0, issueledger::kColFlight)->clear();
         // insert() changes the text without key events, so this case shows that capitals do not
         // depend on typing.
         d.Cell(0, issueledger::kColFlight)->insert(QStringLiteral("void"));  // pasted
     },
     false, {},
     [](const CSGInfopg& d, const ticketdata::PnrRecord& saved) {
         EXPECT_EQ(d.Cell(0, issueledger::kColFlight)->text().toStdString(), "VOID");
         ASSERT_EQ(saved.segments.size(), 1u);
         EXPECT_EQ(saved.segments[0].strFlight, "VOID");
         // A flight of VOID turns the segment's kind to A; an ordinary flight gives N, as the
         // print test below expects.
         EXPECT_EQ(saved.segments[0].strKind, "A");
     }},
    {"DomesticFareCalculationFollowsTheFare", Kind(2),
     [](CSGInfopg& d) {
         ClearGrid(d);
         TypeRow(d, 0, {{0, "PEK"}, {1, "CA"}, {2, "1234"}, {3, "Y"}, {4, "05mar"}, {7, "Y"}, {11, "1130.00"}});
         TypeCell(d, 1, 0, "SHA");
         Type(d.GetDlgItem(CSGInfopg::IDC_FARE), "1130.00");
     },
     false, {},
     [](const CSGInfopg& d, const ticketdata::PnrRecord& saved) {
         // The date goes through ExpandTravelDate here as well, so the case does not fix what that
         // adds after M05MAR. The rest is the route PEK CA SHA, the price with its Y, and the fare
         // in CNY closed by END.
         const std::string expected = ticketdata::ExpandTravelDate("05MAR") + "PEK CA SHA 1130.00Y CNY1130.00END";
         EXPECT_EQ(expected.substr(0, 6), "M05MAR");
         EXPECT_EQ(static_cast<QPlainTextEdit*>(d.GetDlgItem(CSGInfopg::IDC_FARE_CALC))->toPlainText().toStdString(),
                   expected);
         EXPECT_EQ(saved.fareCalc.strFareCalc, expected);
     }},
    {"TotalIsTheFareAndTheTaxes", Kind(0),
     [](CSGInfopg& d) {
         // The equivalent fare is left empty so that the fare itself is the base: 1000 + 50 + 40 =
         // 1090.00. The CNY in front of the fare does not carry over into the total or the cash
         // field.
         Type(d.GetDlgItem(CSGInfopg::IDC_EQUIV), "");
         Type(d.GetDlgItem(CSGInfopg::IDC_FARE), "CNY1000");
         Type(d.GetDlgItem(CSGInfopg::IDC_TAX1), "50");
         Type(d.GetDlgItem(CSGInfopg::IDC_TAX2), "40");
     },
     false, {},
     [](const CSGInfopg& d, const ticketdata::PnrRecord& saved) {
         EXPECT_EQ(saved.fare.strTotal, "1090.00");
         EXPECT_EQ(static_cast<QLineEdit*>(d.GetDlgItem(CSGInfopg::IDC_CASH))->text().toStdString(), "1090.00");
     }},
    {"FocusOnTheFareTakesTheSumOfPrices", Kind(2),
     [](CSGInfopg& d) {
         TypeCell(d, 0, issueledger::kColPrice, "1130.00");
         // Row 1 already holds SHA from the record, so adding CAN in row 2 makes a second segment,
         // SHA to CAN. The prices then add up to 1130.00 + 500.5 = 1630.50, written with two
         // decimals.
         TypeRow(d, 1, {{1, "CA"}, {2, "1505"}, {11, "500.5"}});
         TypeCell(d, 2, 0, "CAN");
         // The event is sent directly, so the sum does not depend on the offscreen window being
         // active.
         QFocusEvent in(QEvent::FocusIn);
         QApplication::sendEvent(d.GetDlgItem(CSGInfopg::IDC_FARE), &in);
     },
     false, {},
     [](const CSGInfopg&, const ticketdata::PnrRecord& saved) { EXPECT_EQ(saved.fare.strFare, "1630.50"); }},
    {"CurrencyFieldCarriesTheRemark", Kind(2),
     [](CSGInfopg& d) { Type(d.GetDlgItem(CSGInfopg::IDC_CURRENCY), "CNY/REMARK"); },
     false, {},
     [](const CSGInfopg&, const ticketdata::PnrRecord& saved) {
         // The slash divides the field: what stands before it is the currency, what follows is the
         // remark.
         EXPECT_EQ(saved.payment.strCurrency, "CNY");
         EXPECT_EQ(saved.payment.strRemark, "REMARK");
     }},
    {"EveryCheckIsToldInOrder", Kind(0, [](ticketdata::PnrRecord& r) {
         // Four things are missing at once: the reference, the fare, a checked passenger and the
         // segments. The checks go on after a failure, so the operator gets all four messages from
         // one attempt.
         r.strPnrNo.clear();
         r.fare.strFare.clear();
     }),
     [](CSGInfopg& d) {
         ClearGrid(d);
         auto* list = static_cast<QListWidget*>(d.GetDlgItem(CSGInfopg::IDC_PASSENGERS));
         list->item(0)->setCheckState(Qt::Unchecked);
     },
     true, {"出票时订座记录号不能空白", "没有选定出票旅客", "出票时应该填写票价", "请检查航段信息"},
     [](const CSGInfopg& d, const ticketdata::PnrRecord&) {
         // The focus ends on the fare, the third complaint, although the message about the
         // segments comes after it.
         EXPECT_EQ(d.focusWidget(), d.GetDlgItem(CSGInfopg::IDC_FARE));
     }},
    {"InternationalFareNeedsItsCurrency", Kind(0, [](ticketdata::PnrRecord& r) { r.fare.strFare = "1130.00"; }), {},
     true, {"国际票票价必须输入货币代码"}, {}},
    {"InternationalTicketNeedsASellFlag", Kind(0, [](ticketdata::PnrRecord& r) { r.strSellFlag.clear(); }), {}, true,
     {"国际票必须输入销售标志"}, {}},
    {"DomesticTicketNeedsNoCurrencyOrSellFlag", Kind(2, [](ticketdata::PnrRecord& r) {
         // The same two gaps that stop a kind 0 ticket in the cases above; for kind 2 the print
         // goes through without a box.
         r.fare.strFare = "1130.00";
         r.strSellFlag.clear();
     }),
     {}, true, {}, {}},
};

// Runs one table row: open, act, then print or save. Whatever the row, the boxes, the output file
// and the notices have to agree with each other.
TEST_P(DialogCases, StoresChecksAndPrints)
{
    const DialogCase& c = GetParam();
    CSGInfopg& dialog = Open(c.record);
    if (c.act) {
        c.act(dialog);
    }
    // Five answers cover the longest row, which shows four boxes; a row may leave answers unused.
    m_boxes.Answer({platform::IDOK, platform::IDOK, platform::IDOK, platform::IDOK, platform::IDOK});
    if (c.print) {
        dialog.OnStartPrint();
    } else {
        ASSERT_TRUE(dialog.SaveFields());
    }
    EXPECT_EQ(BoxTexts(), c.boxes);
    // A successful print leaves a file and exactly one notice; a refused print and a mere save
    // leave neither.
    const bool printed = c.print && c.boxes.empty();
    EXPECT_EQ(std::filesystem::exists(m_job.strOutputPath), printed);
    EXPECT_EQ(m_notices.size(), printed ? 1u : 0u);
    if (c.check) {
        c.check(dialog, dialog.Record());
    }
}

// The name of a case becomes part of the test's name, so it has to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Ledger, DialogCases, testing::ValuesIn(kDialogCases),
                         [](const testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

// Follows one print from typed fields to the job file read back, then prints again from the same
// dialog to show that the first run leaves it ready for another.
TEST_F(LedgerDialogTest, PrintWritesTheOutputAndNotifiesEachTime)
{
    ticketdata::PnrRecord record = ReadyRecord(2);
    // Element number 5 instead of 2 shows that the number is carried through and not counted anew
    // from the position in the list.
    record.passengers.push_back({5, "LI/SI CHD"});
    CSGInfopg& dialog = Open(record);
    TypeCell(dialog, 0, issueledger::kColFareBasis, "yb");
    QTest::keyClicks(dialog.GetDlgItem(CSGInfopg::IDC_ENDORSEMENT), QStringLiteral("non-end"));

    dialog.OnStartPrint();
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_TRUE(dialog.GetDlgItem(CSGInfopg::IDC_PRINTED_WARNING)->isVisible());
    // A minimised window still counts as visible in Qt, so the check of the warning above holds as
    // well.
    EXPECT_TRUE(dialog.isMinimized());
    ticketdata::PnrRecord written;
    ASSERT_EQ(ticketdata::ReadJobFile(m_job.strOutputPath, written), ticketdata::kJobFileRead);
    EXPECT_EQ(written.strEndorsement, "NON-END");
    ASSERT_EQ(written.passengers.size(), 2u);
    EXPECT_EQ(written.passengers[1].nElementNo, 5);
    EXPECT_EQ(written.passengers[1].strName, "LI/SI CHD");
    ASSERT_EQ(written.segments.size(), 1u);
    EXPECT_EQ(written.segments[0].strFareBasis, "YB");
    EXPECT_EQ(written.segments[0].strKind, "N");
    EXPECT_EQ(written.segments[0].nElementNo, 0);

    // With the first file gone, its presence after the second call can only come from the second
    // print.
    std::filesystem::remove(m_job.strOutputPath);
    dialog.OnStartPrint();
    EXPECT_TRUE(std::filesystem::exists(m_job.strOutputPath));
    EXPECT_EQ(m_notices, (std::vector<std::pair<uint32_t, int>>{{4242, 7}, {4242, 7}}));
    EXPECT_EQ(m_beeps, (std::vector<std::pair<unsigned, unsigned>>{{1000, 100}, {1000, 100}}));
}

// A save is all or nothing: when one field is refused, the values typed into others do not reach
// the record either.
TEST_F(LedgerDialogTest, AnOverlongReferenceStopsThePrint)
{
    ticketdata::PnrRecord record = ReadyRecord(2);
    record.strPnrNo = "NX8Q2AB";  // the job file may bring more than the field takes
    // Two answers, queued before Open: one for the box shown while the dialog opens, one for the
    // print.
    m_boxes.Answer({platform::IDOK, platform::IDOK});
    CSGInfopg& dialog = Open(record);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"请输入不超过 5 个字符。"}) << "the first samples save the fields";
    TypeCell(dialog, 0, issueledger::kColClass, "F");
    dialog.OnStartPrint();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>(2, "请输入不超过 5 个字符。"));
    EXPECT_FALSE(std::filesystem::exists(m_job.strOutputPath));
    EXPECT_TRUE(m_notices.empty());
    // The F typed into the grid is dropped because the reference failed the same save, so the
    // class is still the Y from Segment.
    EXPECT_EQ(dialog.Record().segments[0].strClass, "Y") << "the record keeps its former values";
}

TEST_F(LedgerDialogTest, AnOutputThatCannotBeWrittenIsToldAndNotNotified)
{
    // Set before Open, which hands m_job to the dialog. The missing folder makes the write fail
    // after the checks have passed, and the notice has to wait for a successful write.
    m_job.strOutputPath = testsupport::TempRoot() + "/no-such-folder/job.completed.7";
    Open(ReadyRecord(2));
    m_boxes.Answer({platform::IDOK});
    m_dialog->OnStartPrint();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"无法写入出票数据文件" + m_job.strOutputPath});
    EXPECT_TRUE(m_notices.empty());
}

// The format takes two segments per ticket, so three segments need two tickets, and two passengers
// make four samples. Their numbers count up from the stock's Next: ...890 to ...893.
TEST_F(LedgerDialogTest, SamplesPerPassengerWithTheirOwnNumbers)
{
    ticketdata::PnrRecord record = ReadyRecord(2);
    record.passengers = {{1, "ZHANG/SAN"}, {2, "LI/SI"}};
    record.segments = {Segment("PEK", "SHA", "1504"), Segment("SHA", "CAN", "1505"), Segment("CAN", "PEK", "1506")};
    record.ticketNo.strFirst = "1";
    CSGInfopg& dialog = Open(record);

    ASSERT_EQ(dialog.Samples().size(), 4u);
    const char* numbers[] = {"999-1234567890", "999-1234567891", "999-1234567892", "999-1234567893"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_STREQ(dialog.Samples()[i].szTicketNo, numbers[i]) << i;
    }
    // The sample numbers are for display; building them does not overwrite the record's own first
    // number.
    EXPECT_EQ(dialog.Record().ticketNo.strFirst, "1") << "the record keeps the numbers it brought";
    EXPECT_EQ(platform::QStringToGbk(static_cast<QLineEdit*>(dialog.GetDlgItem(CSGInfopg::IDC_TICKET_NO))->text()),
              "999-1234567890");
    EXPECT_EQ(static_cast<QLineEdit*>(dialog.GetDlgItem(CSGInfopg::IDC_PLACE))->text(), QStringLiteral("北京"));

    // The view shows the sample on show in lines of the format's 40 columns; the spin stops at
    // both ends.
    auto* view = static_cast<CSampleView*>(dialog.GetDlgItem(CSGInfopg::IDC_SAMPLE));
    EXPECT_EQ(view->LineLength(), 40);
    EXPECT_EQ(view->FontPixels(), 10);
    EXPECT_NE(view->Text().find("ZHANG/SAN"), std::string::npos);
    auto* spin = static_cast<QSpinBox*>(dialog.GetDlgItem(CSGInfopg::IDC_SAMPLE_SPIN));
    // Samples run passenger by passenger, so indexes 0 and 1 belong to ZHANG/SAN and 2 and 3 to
    // LI/SI.
    spin->setValue(3);
    EXPECT_EQ(dialog.SampleIndex(), 3);
    EXPECT_NE(view->Text().find("LI/SI"), std::string::npos);
    spin->stepUp();
    EXPECT_EQ(dialog.SampleIndex(), 3);
    spin->setValue(0);
    spin->stepDown();
    EXPECT_EQ(dialog.SampleIndex(), 0);

    // A job without segments has no sample to show, and says so.
    record.segments.clear();
    m_boxes.Answer({platform::IDOK});
    // This destroys the first dialog along with its view and spin box, so dialog, view and spin
    // must not be used from here on; the checks go through m_dialog.
    Open(record);
    EXPECT_TRUE(m_dialog->Samples().empty());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"没有航段，无法生成票样"});
}

// Two segments fill three rows, since the last destination needs a row of its own: PEK, SHA, CAN.
TEST_F(LedgerDialogTest, GridShowsTheJobFiveRowsAtATime)
{
    ticketdata::PnrRecord record = ReadyRecord(0);
    record.segments = {Segment("PEK", "SHA", "1504"), Segment("SHA", "CAN", "1505")};
    record.segments[1].nStopover = 1;
    CSGInfopg& dialog = Open(record);
    EXPECT_EQ(static_cast<QLabel*>(dialog.GetDlgItem(CSGInfopg::IDC_TITLE))->text(), QStringLiteral("国际本票"));
    EXPECT_EQ(dialog.Cell(2, 0)->text(), QStringLiteral("CAN"));
    // The controls of a row are numbered onward from the id of the first, so IDC_MARK + 1 is the
    // mark of row 1, set by the stopover of the second segment.
    EXPECT_TRUE(static_cast<QCheckBox*>(dialog.GetDlgItem(CSGInfopg::IDC_MARK + 1))->isChecked());
    EXPECT_FALSE(dialog.GetDlgItem(CSGInfopg::IDC_MARK)->isEnabled());
    EXPECT_EQ(static_cast<QLineEdit*>(dialog.GetDlgItem(CSGInfopg::IDC_ORIGIN_DEST))->text(), QStringLiteral("PEK/CAN"));
    EXPECT_FALSE(dialog.GetDlgItem(CSGInfopg::IDC_FUEL)->isEnabled());
    EXPECT_TRUE(dialog.GetDlgItem(CSGInfopg::IDC_TAX3)->isEnabled());
    EXPECT_TRUE(dialog.Cell(4, 0)->isVisible());
    EXPECT_FALSE(dialog.Cell(5, 0)->isVisible());

    // Rows 11 to 15 are now in view. The labels count from 1, so the fifth one reads 16 for row
    // index 15.
    dialog.ScrollGrid(11);
    EXPECT_FALSE(dialog.Cell(10, 0)->isVisible());
    EXPECT_TRUE(dialog.Cell(15, 0)->isVisible());
    EXPECT_EQ(static_cast<QLabel*>(dialog.GetDlgItem(CSGInfopg::IDC_ROW_LABEL + 4))->text(), QStringLiteral("16"));
    // Row 12 as the first would need a row 16 at the bottom. The request is ignored and the view
    // stays at 11.
    dialog.ScrollGrid(12);
    EXPECT_EQ(dialog.FirstVisibleRow(), 11) << "a step past the last rows is refused";
}

// The keys are sent to an ordinary edit field, which shows that the dialog picks them up wherever
// the focus is among its fields.
TEST_F(LedgerDialogTest, HotKeysClickOnlyEnabledButtons)
{
    CSGInfopg& dialog = Open(ReadyRecord(2));
    const std::pair<Qt::Key, int> keys[] = {{Qt::Key_F5, CSGInfopg::IDC_START_PRINT},
                                            {Qt::Key_F6, CSGInfopg::IDCANCEL_PRINT},
                                            {Qt::Key_F7, CSGInfopg::IDC_REFRESH},
                                            {Qt::Key_F8, CSGInfopg::IDC_PREVIEW},
                                            {Qt::Key_F10, CSGInfopg::IDC_CONFIG}};
    QWidget* field = dialog.GetDlgItem(CSGInfopg::IDC_TOUR_CODE);
    for (const auto& [key, id] : keys) {
        SCOPED_TRACE(id);
        auto* button = static_cast<QPushButton*>(dialog.GetDlgItem(id));
        // Has to come before the spy is made, because it cuts every connection of the signal and
        // would cut the spy's too. Without it F5 would really print.
        QObject::disconnect(button, &QPushButton::clicked, nullptr, nullptr);  // record the clicks only
        QSignalSpy clicks(button, &QPushButton::clicked);
        button->setEnabled(false);
        QTest::keyClick(field, key);
        QApplication::processEvents();
        EXPECT_EQ(clicks.count(), 0);
        button->setEnabled(true);
        QTest::keyPress(field, key);
        QApplication::processEvents();
        EXPECT_EQ(clicks.count(), 0) << "a hot key acts on its release";
        QTest::keyRelease(field, key);
        QApplication::processEvents();
        EXPECT_EQ(clicks.count(), 1);
    }
}

// The number of a passenger belongs to the entry in the list, so it survives selecting, renaming
// and cancelling.
TEST_F(LedgerDialogTest, PassengersKeepTheirNumbersThroughTheSelection)
{
    ticketdata::PnrRecord record = ReadyRecord(2);
    record.passengers = {{1, "ZHANG/SAN"}, {2, "ZHANG/XIAO CHD"}, {3, "ZHANG/BABY INF"}};
    CSGInfopg& dialog = Open(record);
    EXPECT_EQ(static_cast<QLabel*>(dialog.GetDlgItem(CSGInfopg::IDC_PASSENGER_COUNT))->text(), QStringLiteral("3"));

    struct Pick {
        CPassengerSelectDlg::Pick pick;
        std::vector<bool> marks;
    };
    const Pick picks[] = {{CPassengerSelectDlg::Pick::Adults, {true, false, false}},
                          {CPassengerSelectDlg::Pick::Children, {false, true, false}},
                          {CPassengerSelectDlg::Pick::Infants, {false, false, true}},
                          {CPassengerSelectDlg::Pick::None, {false, false, false}},
                          {CPassengerSelectDlg::Pick::All, {true, true, true}}};
    for (const Pick& pick : picks) {
        // All three start selected, so a pick has to clear marks as well as set them. The names
        // are the only other input: CHD and INF at the end tell children and infants from adults.
        CPassengerSelectDlg select({{"ZHANG/SAN", true}, {"ZHANG/XIAO CHD", true}, {"ZHANG/BABY INF", true}}, nullptr);
        select.Select(pick.pick);
        std::vector<bool> marks;
        for (const auto& entry : select.Entries()) {
            marks.push_back(entry.selected);
        }
        EXPECT_EQ(marks, pick.marks);
    }

    // Children only, through the dialog a double click opens; a name edited there is taken.
    QTimer::singleShot(0, [] {
        auto* select = dynamic_cast<CPassengerSelectDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(select, nullptr);
        select->Select(CPassengerSelectDlg::Pick::Children);
        select->List()->item(1)->setText(QStringLiteral("ZHANG/XIAOMING CHD"));
        select->accept();
    });
    dialog.OnPassengerSelect();
    ASSERT_TRUE(dialog.SaveFields());
    ASSERT_EQ(dialog.Record().passengers.size(), 1u);
    // The renamed child keeps number 2, though it is now the only passenger in the record.
    EXPECT_EQ(dialog.Record().passengers[0].nElementNo, 2);
    EXPECT_EQ(dialog.Record().passengers[0].strName, "ZHANG/XIAOMING CHD");

    // Cancel brings back what went in.
    QTimer::singleShot(0, [] {
        auto* select = dynamic_cast<CPassengerSelectDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(select, nullptr);
        select->Select(CPassengerSelectDlg::Pick::All);
        select->reject();
    });
    dialog.OnPassengerSelect();
    ASSERT_TRUE(dialog.SaveFields());
    // Still the one child: had the rejected choice of all been taken over, there would be three.
    EXPECT_EQ(dialog.Record().passengers.size(), 1u);

    // Insert adds a passenger by hand, element number 0, its name in capitals.
    auto* list = static_cast<QListWidget*>(dialog.GetDlgItem(CSGInfopg::IDC_PASSENGERS));
    QTest::keyClick(list, Qt::Key_Insert);
    // The list still shows the three original passengers, checked or not, so the new one is item
    // 3. The record takes the checked ones, the child and the new passenger.
    ASSERT_EQ(list->count(), 4);
    list->item(3)->setText(QStringLiteral("wang/wu"));
    list->item(3)->setCheckState(Qt::Checked);
    ASSERT_TRUE(dialog.SaveFields());
    ASSERT_EQ(dialog.Record().passengers.size(), 2u);
    EXPECT_EQ(dialog.Record().passengers[1].nElementNo, 0);
    EXPECT_EQ(dialog.Record().passengers[1].strName, "WANG/WU");
}

TEST_F(LedgerDialogTest, PreviewHoldsTheControlAndItsNextTicketWraps)
{
    ticketdata::PnrRecord record = ReadyRecord(2);
    record.passengers = {{1, "ZHANG/SAN"}, {2, "LI/SI"}};
    record.segments = {Segment("PEK", "SHA", "1504"), Segment("SHA", "CAN", "1505"), Segment("CAN", "PEK", "1506")};
    CSGInfopg& dialog = Open(record);
    // The preview lives on the stack with the dialog as its parent. It goes out of scope before
    // TearDown deletes the dialog, so the parent does not delete it a second time.
    CTicketPreviewDlg preview(2, dialog.Samples(), &dialog);
    ASSERT_NE(preview.Control(), nullptr);
    preview.show();
    QApplication::processEvents();
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("〓〓〓机票打印服务〓〓〓  ★票样预览★"));
    EXPECT_EQ(preview.Control()->Widget()->geometry(), preview.rect());
    // Starts at -1 so that a call which leaves the value untouched fails the check; mode below
    // does the same.
    int16_t type = -1;
    preview.Control()->GetTicketType(&type);
    EXPECT_EQ(type, 2);
    std::vector<int> indexes;
    // With four samples the index goes 1, 2, 3 and then back to 0, unlike the spin box of the
    // dialog, which stops at the end.
    for (int i = 0; i < 4; ++i) {
        preview.NextTicket();
        indexes.push_back(preview.TicketIndex());
    }
    EXPECT_EQ(indexes, (std::vector<int>{1, 2, 3, 0}));
    preview.SetBackground(0);
    int16_t mode = -1;
    preview.Control()->GetBackgroundMode(&mode);
    EXPECT_EQ(mode, 0);
}

TEST_F(LedgerDialogTest, AboutBoxLinksTheMakerByMail)
{
    // Has to exist before the click: it takes the mailto address and keeps it for the checks.
    testsupport::UrlOpenerRecorder opener({"mailto"});
    CLedgerAboutDlg about(nullptr);
    about.show();
    auto* link = about.findChild<CHyperLink*>(QStringLiteral("maker"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text(), QStringLiteral("岚桥集团"));
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_EQ(opener.Opened().size(), 1u);
    EXPECT_TRUE(opener.Opened()[0].startsWith(QStringLiteral("mailto:")));
}

} // namespace
