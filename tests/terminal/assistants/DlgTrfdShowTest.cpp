// The refund form offscreen over a real session: field-by-field entry, shown values and
// defaults, the locks by refund way, typing the fields into the host's form, the form's
// function key, and the messages the session and its view send it.
#include "RefundFixture.h"

#include "terminal/assistants/DlgTrfdChoose.h"
#include "terminal/assistants/DlgTrfdShow.h"
#include "terminal/assistants/core/TrfdForm.h"
#include "terminal/session/KavloView.h"

#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

namespace {

using namespace refundtest;
using testsupport::WaitUntil;

// Opens the refund form over a real session and checks it from both sides: the values in its
// numbered fields and the cells it writes on the host's screen. The entry dialog matters here as
// well, because its way and kind decide what the form locks and types, so several tests confirm an
// entry before they open the form. Locks are looked at after a fresh opening, while focus moves
// and status texts come through the event loop and are waited for.
class RefundForm : public RefundFixture {
protected:
    CDlgTrfdShow* OpenForm()
    {
        // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that
        // returns a value. Reopening also brings the locks in line with the current record and
        // way.
        ReopenTrfdShowDlg();
        CDlgTrfdShow* form = GetTrfdShowDlg();
        EXPECT_TRUE(form->HasWindow());
        return form;
    }
    // The text of the screen row from `column`, `length` cells.
    std::string Cells(int row, int column, int length)
    {
        // Rows and columns count from 0 in one run of 80-column rows, so row 6, column 39 is cell
        // 519. Nothing checks the range; the caller must stay on the screen.
        return std::string(m_doc->CurrentSet().text.cells + row * 80 + column, static_cast<size_t>(length));
    }
    int Cursor() const { return m_doc->CurrentSet().state.cursor; }
};

// Records the keys a widget is given.
class KeyRecorder : public QObject {
public:
    std::vector<int> keys;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Releases are left out, so one key stroke is one entry. Returning false lets the event go
        // on to the widget, which behaves as if nobody listened.
        if (event->type() == QEvent::KeyPress)
            keys.push_back(static_cast<QKeyEvent*>(event)->key());
        return false;
    }
};

TEST_F(RefundForm, AFullFieldHandsTheFocusOnAndALongerPasteIsCut)
{
    CDlgTrfdShow* form = OpenForm();
    form->activateWindow();
    // Qt reports a focus widget only for the active window, so the checks below would mean nothing
    // before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    QLineEdit* airline = form->Field(5002);
    airline->setFocus();
    QTest::keyClicks(airline, "CA");
    // The queue is run before looking, so that a move posted too early, after two of the three
    // characters, would show.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), airline) << "a half-filled field keeps the focus";
    QTest::keyClick(airline, Qt::Key_X);
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == form->Field(5003); }));
    EXPECT_EQ(form->Field(5003)->cursorPosition(), 0);

    QLineEdit* name = form->Field(5011);
    name->setFocus();
    // This field holds 53 characters: 52 keep the focus and the next one hands it on. A paste of
    // 60 is cut to 53 and counts as filling it.
    QTest::keyClicks(name, QString(52, QLatin1Char('N')));
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), name);
    QTest::keyClick(name, Qt::Key_N);
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == form->Field(5012); }));

    name->setFocus();
    name->clear();
    QApplication::clipboard()->setText(QString(60, QLatin1Char('P')));
    QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(name->text(), QString(53, QLatin1Char('P')));
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == form->Field(5012); }));
}

TEST_F(RefundForm, ShownValuesKeepTheDefaultsForEmptyHostValuesAndResetPutsThemBack)
{
    CDlgTrfdShow* form = OpenForm();
    EXPECT_EQ(form->FieldText(5007), "0000");
    EXPECT_EQ(form->FieldText(5013), "CASH");
    EXPECT_EQ(form->FieldText(5014), "CNY");
    EXPECT_EQ(form->FieldText(5015), "Y");
    DetrTicketInfo record;
    // Underscores and blanks at the ends are the host's padding. "___" is therefore empty and the
    // default 0000 stays, while "_1__" becomes 1.
    record.coupon1 = "___";
    record.coupon2 = "_1__";
    record.passengerName = " _ZHANG/SAN MR__ ";
    // Thirty taxes for 28 pairs of fields. The last pair is 5016 + 2 * 27 = 5070 and 5071, which
    // shows tax 27; the two beyond it are dropped.
    for (int i = 0; i < 30; ++i)
        record.taxes.push_back({"T" + std::to_string(i % 10), "_" + std::to_string(i) + ".00 "});
    form->SetFormRecord(record);
    form->ShowFormRecord();
    EXPECT_EQ(form->FieldText(5007), "0000");
    EXPECT_EQ(form->FieldText(5008), "1");
    EXPECT_EQ(form->FieldText(5011), "ZHANG/SAN MR");
    EXPECT_EQ(form->FieldText(5016), "T0");
    EXPECT_EQ(form->FieldText(5017), "0.00");
    EXPECT_EQ(form->FieldText(5070), "T7");
    EXPECT_EQ(form->FieldText(5071), "27.00");

    form->SetFieldText(5013, "CC");
    // One field with a default and one changed from it are both set, to show that the reset
    // restores defaults and doesn't just empty the form.
    form->SetFieldText(5009, "2");
    QTest::mouseClick(platform::GetDlgItem(form, CDlgTrfdShow::IDC_RESET), Qt::LeftButton);
    EXPECT_EQ(form->FieldText(5009), "0000");
    EXPECT_EQ(form->FieldText(5013), "CASH");
    EXPECT_EQ(form->FieldText(5011), "");
    EXPECT_EQ(form->FieldText(5071), "");
}

TEST_F(RefundForm, AutomaticDisablesEveryFieldAndSemiAutomaticLocksAGivenCommission)
{
    // The form takes the way from the entry dialog, so the automatic way is confirmed there before
    // the form opens.
    CDlgTrfdChoose* entry = OpenEntry(2, 0, "12", "9991234567890");
    Click(entry, CDlgTrfdChoose::IDC_CONFIRM);
    ASSERT_TRUE(entry->IsAutomatic());
    CDlgTrfdShow* form = OpenForm();
    int disabled = 0;
    for (const auto& [id, place] : trfd::FieldMap())
        disabled += form->Field(id)->isEnabled() ? 0 : 1;
    EXPECT_EQ(disabled, 77);

    // Ends the wait of the first entry; the second confirm would type nothing while the session is
    // waiting.
    HostReplies(m_doc, "OK");
    entry = OpenEntry(1, 0, "12", "9991234567890");
    Click(entry, CDlgTrfdChoose::IDC_CONFIRM);
    ASSERT_TRUE(entry->IsSemiAutomatic());
    DetrTicketInfo record;
    record.commission = " 3 ";
    // "00" counts as a given value and locks 5072 and 5078. A blank one further down lifts the
    // lock on 5072, although the commission itself is still 3.
    record.commissionExtra = "00";
    form->SetFormRecord(record);
    // The locks are worked out when the form opens, so it is opened again after a change of the
    // record.
    form = OpenForm();
    EXPECT_TRUE(form->Field(5072)->isReadOnly());
    EXPECT_TRUE(form->Field(5078)->isReadOnly());
    EXPECT_FALSE(form->Field(5073)->isReadOnly());
    EXPECT_TRUE(form->Field(5073)->isEnabled());
    record.commissionExtra = " ";
    form->SetFormRecord(record);
    form = OpenForm();
    EXPECT_FALSE(form->Field(5072)->isReadOnly());
}

TEST_F(RefundForm, TheFieldsAreTypedIntoTheHostsFormAtTheirPlaces)
{
    CDlgTrfdShow* form = OpenForm();
    form->SetDocument(m_doc);
    // An emptied field is typed as underscores over its full width, here four, so that it
    // overwrites what the host shows. Shorter values are filled up the same way: ZHANG/SAN has 9
    // characters and gets 44 underscores to make 53. Blanks around " CA " go first.
    form->SetFieldText(5007, "");
    form->SetFieldText(5011, "ZHANG/SAN");
    form->SetFieldText(5002, " CA ");
    form->TypeFieldsIntoForm();
    EXPECT_EQ(Cells(6, 39, 4), "____");
    EXPECT_EQ(Cells(6, 49, 4), "0000");
    EXPECT_EQ(Cells(7, 20, 53), "ZHANG/SAN" + std::string(44, '_'));
    EXPECT_EQ(Cells(5, 19, 3), "CA_");
    EXPECT_EQ(Cells(17, 64, 9), std::string(9, '_'));
    EXPECT_EQ(Cells(20, 52, 21), std::string(21, '_'));
}

TEST_F(RefundForm, ASemiAutomaticRefundTypesNothingIntoTheHostsForm)
{
    CDlgTrfdChoose* entry = OpenEntry(1, 0, "12", "9991234567890");
    Click(entry, CDlgTrfdChoose::IDC_CONFIRM);
    HostReplies(m_doc, "OK");
    // Clears away what the entry and its reply left on the screen, so that an empty screen
    // afterwards proves nothing was typed.
    m_doc->ClearScreen();
    CDlgTrfdShow* form = OpenForm();
    form->SetDocument(m_doc);
    form->SetFieldText(5011, "ZHANG/SAN");
    form->TypeFieldsIntoForm();
    EXPECT_EQ(sessiontest::Rows(*m_doc), "");
}

TEST_F(RefundForm, TheFormsKeyFinishesTheConfirmationCellThenGoesToTheView)
{
    KeyRecorder recorder;
    CKavloView* view = SessionViewOf(m_doc);
    view->installEventFilter(&recorder);
    CDlgTrfdShow* form = OpenForm();
    form->SetDocument(m_doc);
    CDlgTrfdChoose* entry = GetTrfdChooseDlg();

    entry->SetInternational(true);
    // The form's key has to get through even while the session waits, so pressing it must end the
    // wait first.
    m_doc->SetWaitingReply(true);
    form->PressFormKey(CDlgTrfdShow::kKeyF12);
    EXPECT_FALSE(m_doc->IsWaitingReply());
    // International with F12 leaves an "e" in the cell at row 22, column 71 and the cursor behind
    // it. Domestic with F5 leaves blanks and the cursor on the cell.
    EXPECT_EQ(Cells(22, 71, 2), "e ");
    EXPECT_EQ(Cursor(), 22 * 80 + 72);
    EXPECT_EQ(recorder.keys, std::vector<int>{Qt::Key_F12});

    // Something is written into the cells beforehand, as blanks typed over blanks would prove
    // nothing.
    m_doc->SetCursor(22, 71);
    m_doc->InputText("XY");
    entry->SetInternational(false);
    recorder.keys.clear();
    form->PressFormKey(CDlgTrfdShow::kKeyF5);
    EXPECT_EQ(Cells(22, 71, 2), "  ");
    EXPECT_EQ(Cursor(), 22 * 80 + 71);
    EXPECT_EQ(recorder.keys, std::vector<int>{Qt::Key_F5});

    // Without a document nothing happens.
    form->SetDocument(nullptr);
    // The active session goes too, so that the form has neither a stored document nor a current
    // one to turn to.
    m_host.active = nullptr;
    recorder.keys.clear();
    form->PressFormKey(CDlgTrfdShow::kKeyF3);
    EXPECT_TRUE(recorder.keys.empty());
}

TEST_F(RefundForm, ATransmitWhileTheRefundWaitsShowsSubmittingAndAViewResizeLaysTheFormOut)
{
    // The form's window is opened before the entry is typed, because status messages are dropped
    // when there is no window.
    CDlgTrfdShow* form = OpenForm();
    CDlgTrfdChoose* entry = OpenEntry(0, 0, "12", "");
    Click(entry, CDlgTrfdChoose::IDC_CONFIRM);
    // The entry itself goes before the wait begins; the "CVOF: " it is answered with goes
    // while it waits.
    QCoreApplication::processEvents();
    EXPECT_EQ(form->StatusText(), "");
    HostReplies(m_doc, "ENSURE XMIT MODE IS VAR AND USE REF: TO REFRESH SCREEN");
    ASSERT_EQ(Sent(m_doc).back(), "CVOF:");
    ASSERT_TRUE(WaitUntil([&] { return !form->StatusText().empty(); }));
    EXPECT_EQ(form->StatusText(), G("正在提交指令"));

    CKavloView* view = SessionViewOf(m_doc);
    view->show();
    QCoreApplication::processEvents();
    // Taken after the view is shown and the queue has run, so that layouts caused by showing it
    // aren't counted as the resize.
    const int before = form->LayoutRequests();
    view->resize(view->width() + 20, view->height() + 10);
    ASSERT_TRUE(WaitUntil([&] { return form->LayoutRequests() > before; }));

    // No window, no message.
    form->DestroyWindow();
    PostTrfdFormRelayout();
    QCoreApplication::processEvents();
    // One more than before is the resize alone; the request posted without a window added nothing.
    // The counter outlives the window.
    EXPECT_EQ(form->LayoutRequests(), before + 1);
}

TEST_F(RefundForm, ClosingDestroysTheWindowAndEscapeAndEnterDoNot)
{
    CDlgTrfdShow* form = OpenForm();
    QTest::keyClick(form->Field(5002), Qt::Key_Escape);
    QTest::keyClick(form->Field(5002), Qt::Key_Return);
    EXPECT_TRUE(form->isVisible());
    // The close button exists but stays hidden; the window is closed by close() here.
    EXPECT_FALSE(platform::GetDlgItem(form, CDlgTrfdShow::IDC_CLOSE)->isVisible());
    form->SetDocument(m_doc);
    form->close();
    // Closing also lets the document go. The form object remains and can be asked, but without a
    // window a field reads as "", not as its default 0000.
    EXPECT_FALSE(form->HasWindow());
    EXPECT_EQ(form->StoredDocument(), nullptr);
    EXPECT_EQ(form->FieldText(5007), "");
}

TEST_F(RefundForm, TheFormReadsTheHostsScreenAndDisplayIntoItsRecord)
{
    // Parsing needs no window, so the form isn't opened.
    CDlgTrfdShow* form = GetTrfdShowDlg();
    std::vector<std::string> lines(24, std::string(80, ' '));
    // Each replace puts in as many characters as it takes out, so the line stays 80 long and later
    // columns don't shift. The amount is right-aligned in its 9 cells: four blanks and 90.00.
    lines[5].replace(19, 3, "999");
    lines[7].replace(20, 9, "ZHANG/SAN");
    lines[11].replace(10, 2, "CN");
    lines[11].replace(13, 9, "    90.00");
    form->ParseFormScreen(lines);
    EXPECT_EQ(form->FormRecord().airlineCode, "999");
    // One tax is filled in, yet 28 entries come back, so blank places keep their slots and a tax
    // stays at its position on the form.
    EXPECT_EQ(form->FormRecord().taxes.size(), 28u);
    form->ParseRefundDisplay("Airline Code: 781 Ticket No.: 2345678901-02 Conjunction No.: 1");
    EXPECT_EQ(form->FormRecord().airlineCode, "781");
    EXPECT_EQ(form->FormRecord().ticketSuffix, "02");
    // The display replaces the airline code read from the screen, 999, with 781. The ticket text
    // joins code and number and leaves out the suffix 02, which is kept on its own.
    EXPECT_EQ(form->GetTicketDisplay(), "781-2345678901");
}

} // namespace
