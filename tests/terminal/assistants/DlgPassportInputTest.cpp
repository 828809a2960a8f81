// The passport dialog over a real session document: its retrieval of the PNR display page by
// page, the preview, the batches sent one per host reply, the rows kept for the history.
#include "RefundFixture.h"

#include "terminal/assistants/DlgPassportInput.h"
#include "terminal/colorscreen/core/PnrCollect.h"
#include "terminal/shell/controls/PromptEdit.h"

#include "platform/Resources.h"
#include "platform/qt/TextQt.h"

#include <QCheckBox>
#include <QTest>

#include <fstream>
#include <iterator>

namespace {

using namespace refundtest;

// Drives the passport dialog with typed keys and button clicks and plays the host by hand, so a
// test sees both the frames sent and the boxes shown. SetUp opens the dialog with a fixed clock,
// TypeRow fills it, a click starts the PNR retrieval, and AnswerRetrieval feeds the replies that
// complete it. The dialog then works on through the event loop, so the tests wait with
// QTRY_VERIFY_WITH_TIMEOUT before they look. The collected PNR is shared state behind
// ThePnrCollect and is reset before and after a test.
class PassportDialog : public RefundFixture {
protected:
    void SetUp() override
    {
        RefundFixture::SetUp();
        colorscreen::ResetPnrCollectForTests();
        m_dialog = ShowPassportInputDlg(nullptr);
        // The dialog's clock stands at 28 December 2026, 09:00 local time, so no result depends on
        // the day of the run. tm_mon counts from 0, hence 11, and tm_isdst of -1 lets mktime work
        // out daylight saving itself.
        std::tm today{};
        today.tm_year = 2026 - 1900;
        today.tm_mon = 11;
        today.tm_mday = 28;
        today.tm_hour = 9;
        today.tm_isdst = -1;
        const std::time_t now = std::mktime(&today);
        m_dialog->SetClock([now] { return now; });
    }
    void TearDown() override
    {
        // Asks for the living dialog instead of using m_dialog, and deleting null does nothing.
        // The dialog goes first, while the session and the collected data it works with are still
        // there.
        delete CDlgPassportInput::Existing();
        colorscreen::ResetPnrCollectForTests();
        RefundFixture::TearDown();
    }

    // Types a row's seven fields as the agent would and ticks it.
    void TypeRow(int row, const std::vector<std::string>& fields, bool tick = true)
    {
        // Needs kPassportColumnCount strings in column order. The old text is removed by keys too,
        // so an empty string leaves the field empty. The tick is set last and so has the final
        // word, whatever the typing did to it.
        for (int c = 0; c < kPassportColumnCount; ++c) {
            CPromptEdit* edit = m_dialog->Edit(c, row);
            edit->setFocus();
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClicks(edit, platform::GbkToQString(fields[static_cast<size_t>(c)]));
        }
        m_dialog->Tick(row)->setChecked(tick);
    }
    std::vector<std::string> Row(int i) const
    {
        // Rows differ in the last letter of the name and the last digit of the number: Row(1) is
        // pax/nameb with P123451. The tests use 0 to 8, which keeps that a single digit.
        return {"pax/name" + std::string(1, static_cast<char>('a' + i)), "M", "CHN", "19900505", "CHN",
                "P12345" + std::to_string(i), "20300808"};
    }
    // Cuts the first four bytes off the frame; what remains still has the \x02 and \x03 around the
    // command. Without a frame it gives "", but a frame shorter than four bytes would make substr
    // throw.
    std::string LastFrame() const { return m_host.frames.empty() ? "" : m_host.frames.back().frame.substr(4); }
    // The session's reply to what it sent, painted on a cleared screen and handed on.
    void Reply(const std::string& text)
    {
        m_doc->SetWaitingReply(false);
        m_doc->ClearScreen();
        HostReplies(m_doc, text);
    }
    // The PNR retrieval the session runs for the dialog: "PF", then one more page.
    void AnswerRetrieval()
    {
        // A failed ASSERT here leaves this helper, not the calling test, which runs on and fails
        // at its next wait. The order is fixed, as a reply brings out the next command: RT, then
        // PF, then PN, and the second page completes the collection.
        ASSERT_EQ(LastFrame(), "\x02RT\x03");
        m_doc->CurrentHistory().entries.push_back("RT");
        Reply("RT HX7K2M");
        ASSERT_EQ(LastFrame(), "\x02PF\x03");
        Reply(Page(1));
        ASSERT_EQ(LastFrame(), "\x02PN\x03");
        Reply(Page(2));
        ASSERT_EQ(colorscreen::ThePnrCollect().PnrCollectState, colorscreen::kPnrCollectComplete);
    }
    // The host's pages of a PNR with two segments flown by HU.
    static std::string Page(int n)
    {
        // Opened as binary so that the page's bytes and line ends arrive unchanged. A file that
        // can't be opened yields an empty page rather than an error here.
        std::ifstream in(std::string(KAVLO_SOURCE_DIR) + "/tests/peers/pnr/electronic_ticket_pnr." + std::to_string(n) + ".page",
                         std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> texts;
        for (const auto& box : m_boxes.Shown())
            texts.push_back(box.text);
        return texts;
    }

    CDlgPassportInput* m_dialog = nullptr;
};

size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // The search goes on one character after a hit, so overlapping hits count as well: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST_F(PassportDialog, GenerateSendsTheNameEntryThenFiveEntriesAReply)
{
    // Seven ticked rows make three batches: the names, then five document entries, then the
    // remaining two.
    for (int i = 0; i < 7; ++i)
        TypeRow(i, Row(i));
    Click(m_dialog, CDlgPassportInput::IDC_GENERATE);
    EXPECT_EQ(m_dialog->StatusText(), platform::LoadString(kMsgPassportWorking));
    AnswerRetrieval();

    QTRY_VERIFY_WITH_TIMEOUT(!m_dialog->IsRetrieving(), 20000);
    EXPECT_TRUE(m_dialog->IsSending());
    EXPECT_EQ(m_dialog->StatusText(), platform::LoadString(kMsgPassportSending));
    // Counted after the retrieval has ended and before the first batch goes, so the retrieval's
    // own frames stay out of the sums below.
    const size_t before = m_host.frames.size();
    QTRY_VERIFY_WITH_TIMEOUT(m_host.frames.size() == before + 1, 20000);
    EXPECT_NE(LastFrame().find("NM 1pax/namea 1pax/nameb"), std::string::npos) << LastFrame();
    EXPECT_EQ(Occurrences(LastFrame(), "SSR:DOCS"), 0u);

    // Each batch waits for the host's answer to the one before.
    QTest::qWait(300);
    // The 300 ms with the event loop running would let a batch out that didn't wait for its reply.
    EXPECT_EQ(m_host.frames.size(), before + 1);
    Reply("OK");
    QTRY_VERIFY_WITH_TIMEOUT(m_host.frames.size() == before + 2, 20000);
    EXPECT_EQ(Occurrences(LastFrame(), "SSR:DOCS HU HK1 P/CHN/"), 5u) << LastFrame();
    EXPECT_NE(LastFrame().find("/pax/namea/P1"), std::string::npos);
    Reply("OK");
    QTRY_VERIFY_WITH_TIMEOUT(m_host.frames.size() == before + 3, 20000);
    EXPECT_EQ(Occurrences(LastFrame(), "SSR:DOCS HU HK1 P/CHN/"), 2u) << LastFrame();
    // P7 is the seventh name of the name entry, so the numbering runs on across the batches and
    // doesn't start again at P1.
    EXPECT_NE(LastFrame().find("/pax/nameg/P7"), std::string::npos);
    Reply("OK");
    QTRY_VERIFY_WITH_TIMEOUT(!m_dialog->IsSending(), 20000);
    // The last reply brings no fourth batch; it ends the sending, empties the status line and puts
    // the collection back to idle.
    EXPECT_EQ(m_host.frames.size(), before + 3);
    EXPECT_EQ(m_dialog->StatusText(), "");
    EXPECT_EQ(colorscreen::ThePnrCollect().PnrCollectState, colorscreen::kPnrCollectIdle);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(PassportDialog, PreviewShowsTheEntriesBesideTheDialogAndSendsNothing)
{
    // Rows 1 and 4 are ticked and row 2 is typed but not ticked. The preview leaves row 2 out and
    // numbers by place among the ticked rows, so row 4 becomes P2. Dates are rewritten as well:
    // 19900505 becomes 05MAY90 and 20300808 becomes 08AUG30.
    TypeRow(1, Row(1));
    TypeRow(4, Row(4));
    TypeRow(2, Row(2), false);
    Click(m_dialog, CDlgPassportInput::IDC_PREVIEW);
    AnswerRetrieval();
    QTRY_VERIFY_WITH_TIMEOUT(m_dialog->Preview() != nullptr, 20000);
    const size_t sent = m_host.frames.size();
    CDlgPreviewCmd* preview = m_dialog->Preview();
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->PreviewText(),
              "\r\nNM 1pax/nameb 1pax/namee\r\n"
              "SSR:DOCS HU HK1 P/CHN/P123451/CHN/05MAY90/M/08AUG30/pax/nameb/P1\r\n"
              "SSR:DOCS HU HK1 P/CHN/P123454/CHN/05MAY90/M/08AUG30/pax/namee/P2\r\n");
    // Beside the dialog, two thirds of its width.
    EXPECT_GE(preview->x(), m_dialog->x() + m_dialog->width());
    EXPECT_EQ(preview->width(), 2 * m_dialog->frameGeometry().width() / 3);
    EXPECT_FALSE(m_dialog->IsSending());
    QTest::qWait(300);
    // Once the preview is open the frame count must stand still, even after time in which a batch
    // could have gone.
    EXPECT_EQ(m_host.frames.size(), sent);
}

TEST_F(PassportDialog, ARetrievalWithoutDataBuildsNothingAndSaysWhy)
{
    TypeRow(0, Row(0));
    struct Case {
        int state;
        const char* carriers;
        bool tick;
        std::string message;
    } cases[] = {
        {colorscreen::kPnrCollectNoPnr, "", true, platform::LoadString(kMsgPnrNoSegments)},
        {colorscreen::kPnrCollectComplete, "", true, platform::LoadString(kMsgPnrNoAirline)},
        {colorscreen::kPnrCollectComplete, "CA", false, std::string(kPassportNoTickText)},
    };
    // No replies are played here: the result of the collection is written straight into the shared
    // state and the dialog finds it there. In the third case the PNR is in order, so the missing
    // tick is what gets reported, and that happens after the retrieval.
    for (const auto& c : cases) {
        m_dialog->Tick(0)->setChecked(c.tick);
        const size_t shown = m_boxes.Shown().size();
        Click(m_dialog, CDlgPassportInput::IDC_GENERATE);
        ASSERT_EQ(LastFrame(), "\x02RT\x03");
        // What the session's reply handler leaves when it is done.
        colorscreen::ThePnrCollect().PnrCarrierList = c.carriers;
        colorscreen::ThePnrCollect().PnrCollectState = c.state;
        QTRY_VERIFY_WITH_TIMEOUT(!m_dialog->IsRetrieving(), 20000);
        ASSERT_EQ(m_boxes.Shown().size(), shown + 1);
        EXPECT_EQ(m_boxes.Shown().back().text, c.message);
        EXPECT_FALSE(m_dialog->IsSending());
        EXPECT_EQ(m_dialog->StatusText(), "");
        EXPECT_EQ(colorscreen::ThePnrCollect().PnrCollectState, colorscreen::kPnrCollectIdle);
        // The dialog clears what was collected even when it builds nothing, so a later retrieval
        // can't pick up these carriers.
        EXPECT_EQ(colorscreen::ThePnrCollect().PnrCarrierList, "");
    }
}

TEST_F(PassportDialog, WithoutAnActiveSessionNoRetrievalStarts)
{
    TypeRow(0, Row(0));
    m_host.active = nullptr;
    // The count is taken before the click, since the test needs to show that not even the first RT
    // goes out.
    const size_t sent = m_host.frames.size();
    Click(m_dialog, CDlgPassportInput::IDC_GENERATE);
    EXPECT_EQ(m_host.frames.size(), sent);
    EXPECT_FALSE(m_dialog->IsRetrieving());
    EXPECT_FALSE(m_dialog->IsWaitingForPnr());
    EXPECT_EQ(m_dialog->StatusText(), "");
    EXPECT_EQ(colorscreen::ThePnrCollect().PnrCollectState, colorscreen::kPnrCollectIdle);
}

TEST_F(PassportDialog, BadRowsAreReportedAndTheValidOnesBefore)
{
    TypeRow(0, Row(0));
    auto bad = Row(1);
    // A second slash makes the name invalid, while the single one in pax/namea passes. The
    // messages count passengers from 1, so row 1 is reported as passenger 2 and row 2, without a
    // sex, as passenger 3. Both boxes come, and the preview still opens with row 0.
    bad[kColName] = "li/si/x";
    TypeRow(1, bad);
    auto incomplete = Row(2);
    incomplete[kColSex] = "";
    TypeRow(2, incomplete);
    Click(m_dialog, CDlgPassportInput::IDC_PREVIEW);
    AnswerRetrieval();
    QTRY_VERIFY_WITH_TIMEOUT(m_dialog->Preview() != nullptr, 20000);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{G("旅客2姓名输入有误，请检查"), "Passenger3 is informationally incomplete!"}));
    EXPECT_EQ(Occurrences(m_dialog->Preview()->PreviewText(), "SSR:DOCS"), 1u);
}

TEST_F(PassportDialog, ClosedRowsComeBackAsTypedAndClearEmptiesTheTicked)
{
    std::vector<std::string> saved;
    m_dialog->SetHistorySaver([&](const std::vector<std::string>& rows) { saved = rows; });
    // Row 3 alone is ticked, yet nine rows are saved, so the history doesn't depend on the ticks.
    for (int i = 0; i < 9; ++i)
        TypeRow(i, Row(i), i == 3);
    m_dialog->close();
    EXPECT_TRUE(m_dialog->WasClosed());
    EXPECT_FALSE(m_dialog->isVisible());
    // A row takes two strings, so nine rows give 18. The first holds the row number from 1 and the
    // fields up to the birth date, the second the last three; saved[17] is thus the end of row 8.
    ASSERT_EQ(saved.size(), 18u);
    EXPECT_EQ(saved[0], "1;pax/namea;M;CHN;19900505;");
    EXPECT_EQ(saved[17], "CHN;P123458;20300808");

    // Closing merely hides the dialog, so it is deleted to make the next call build a new one that
    // knows nothing of the typed rows.
    delete m_dialog;
    m_dialog = ShowPassportInputDlg(nullptr);
    EXPECT_FALSE(m_dialog->WasClosed());
    m_dialog->LoadRows(saved);
    EXPECT_EQ(m_dialog->ShowRows(), 9);
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < kPassportColumnCount; ++c)
            EXPECT_EQ(platform::QStringToGbk(m_dialog->Edit(c, r)->text()), Row(r)[static_cast<size_t>(c)]) << r << c;

    // The saved strings carry no tick, so row 3 is ticked again before the clear.
    m_dialog->Tick(3)->setChecked(true);
    Click(m_dialog, CDlgPassportInput::IDC_CLEAR);
    EXPECT_FALSE(m_dialog->Edit(0, 3)->HasInput());
    // An emptied field shows its prompt text, so text() isn't empty there and HasInput is what
    // tells typed text from the prompt.
    EXPECT_EQ(platform::QStringToGbk(m_dialog->Edit(0, 3)->text()), platform::LoadString(57));
    EXPECT_TRUE(m_dialog->Edit(0, 4)->HasInput());
    // The fields are read into the rows before saving, so that the cleared row is seen. Row 3
    // starts at index 3 * 2 = 6 and keeps its number, 4, with empty fields.
    m_dialog->ReadRows();
    std::vector<std::string> rows;
    m_dialog->SaveRows(rows);
    EXPECT_EQ(rows[6], "4;;;;;");
    m_dialog->ClearRows();
    EXPECT_TRUE(m_dialog->SaveRows().empty());
}

} // namespace
