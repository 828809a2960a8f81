// The function panel in a frame of its own, offscreen: the input checks, the layout of each
// function, the keys, the function list by language and the saved function.
#include "CombrelTestSupport.h"

#include "combrel/app/CombrelMessages.h"
#include "combrel/app/ConnManager.h"
#include "combrel/app/MainFrame.h"
#include "combrel/app/Panes.h"
#include "combrel/core/ItineraryIni.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Resources.h"
#include "platform/Text.h"
#include "platform/qt/TextQt.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace combreltest;

namespace {

using Calls = std::vector<std::string>;

// Fixture with the frame shown, since the tests set focus and send real key events to the panel.
// It also scripts the answers to message boxes and hands out their texts piece by piece, so one
// test can check several refusals in turn.
class LeftView : public FrameTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, as the next line already uses m_frame.
        FrameTest::SetUp();
        m_frame->show();
        // A fatal failure in SetUp keeps the test body from running, so no key is sent to a window
        // that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    }
    // Fetched from the frame on every call instead of being kept, because the restart test
    // replaces m_frame and an old reference would dangle.
    CLeftView& Left() { return *m_frame->GetLeftView(); }
    template <typename T>
    T* Get(int id)
    {
        // The cast gives null both for a missing control and for one of another class; the id in
        // the message tells which one was asked for.
        auto* control = qobject_cast<T*>(Left().Control(id));
        EXPECT_NE(control, nullptr) << id;
        return control;
    }
    // Choosing from code takes both steps, the selection and then the layout. A change made in the
    // combo box is expected to lay out by itself, as the restart test checks.
    void Choose(int function)
    {
        Left().SelectFunction(function);
        Left().UpdateControls();
    }
    // The texts of the boxes shown since the last call.
    Calls Boxes()
    {
        Calls texts;
        const auto shown = m_boxes.Shown();
        // Starts at the mark left by the previous call: with m_seen at 1 and three boxes shown,
        // the second and third texts are returned and the mark moves to 3. A call with no new box
        // returns an empty list.
        for (size_t i = m_seen; i < shown.size(); ++i) {
            texts.push_back(shown[i].text);
        }
        m_seen = shown.size();
        return texts;
    }
    static std::string S(uint32_t id) { return platform::LoadString(id); }

    platform::MessageBoxScript m_boxes;
    // Index into Shown() of the first box not yet read. The waits below compare against m_seen +
    // 1, so Boxes() must be called after each refusal before the next one is provoked.
    size_t m_seen = 0;
};

// One row of input and its outcome. For a refused row mode and checkedEntry are not compared, so
// they are left at 0 and empty.
struct InputCase {
    int function;
    std::string entry, receipts, fare;
    uint32_t message;  // 0: accepted
    int mode;          // the kind of entry when accepted
    std::string checkedEntry;
};

TEST_F(LeftView, TheInputIsCheckedByItsShapeAndTheFunction)
{
    const std::string t13 = "7812345678901";
    // Rows sit in pairs around the limits. For 61211, 13 and 15 digits pass while 14 fail, and
    // five characters pass while four fail. For 61444, "123456" passes, but a seventh digit or a
    // third decimal is refused. 61209 wants two receipt numbers joined by a dash, and 61445 takes
    // one of ten digits with no entry at all.
    const InputCase cases[] = {
        {61211, "AB12C", "", "", 0, CLeftView::kEntryPnr, "AB12C"},
        {61211, "781-2345678901", "", "", 0, CLeftView::kEntryTicket, t13},
        {61211, "781234567890123", "", "", 0, CLeftView::kEntryTicket, "781234567890123"},
        {61211, "AB1C", "", "", 61232, 0, ""},
        {61211, "1234567", "", "", 61233, 0, ""},
        {61211, "78123456789012", "", "", 61233, 0, ""},
        {61211, "781234567890A", "", "", 61233, 0, ""},
        {61211, platform::Utf8ToGbk("中文AB"), "", "", 61464, 0, ""},
        {61211, "", "", "", 61232, 0, ""},
        {61212, "", "", "", 61465, 0, ""},
        {61444, t13, "", "1234.56", 0, CLeftView::kEntryTicket, t13},
        {61444, t13, "", "123456.7", 61451, 0, ""},
        {61444, t13, "", "12.345", 61451, 0, ""},
        {61444, t13, "", "123456", 0, CLeftView::kEntryTicket, t13},
        {61444, t13, "", "1234567", 61451, 0, ""},
        {61444, t13, "", "12A", 61451, 0, ""},
        {61444, "ABC123", "", "", 61463, 0, ""},
        {61209, t13, "", "", 61234, 0, ""},
        {61209, t13, "12345", "", 61234, 0, ""},
        {61209, t13, "12345-67890", "", 0, CLeftView::kEntryTicket, t13},
        {61445, "", "123456789012", "", 61234, 0, ""},
        {61445, "", "1234567890", "", 0, 0, ""},
    };
    for (const InputCase& c : cases) {
        // All rows share the same checks, so the trace names the failing one; the brackets make an
        // empty field visible.
        SCOPED_TRACE(std::to_string(c.function) + " [" + c.entry + "] [" + c.receipts + "] [" + c.fare + "]");
        Choose(c.function);
        // Copies, because ValidateInput rewrites both in place: "781-2345678901" goes in and
        // "7812345678901" is expected back, while the table stays const.
        std::string entry = c.entry, receipts = c.receipts;
        int mode = 0;
        if (c.message != 0) {
            // The answer has to be queued before the call, since the box comes up while
            // ValidateInput is still running.
            m_boxes.Answer({platform::IDOK});
        }
        const bool ok = Left().ValidateInput(entry, receipts, c.fare, mode);
        EXPECT_EQ(ok, c.message == 0);
        if (c.message == 0) {
            EXPECT_EQ(Boxes(), Calls{});
            EXPECT_EQ(mode, c.mode);
            EXPECT_EQ(entry, c.checkedEntry);
            // Accepted receipt numbers come back without separators, so "12345-67890" must have
            // lost its dash. The check also holds for rows with no receipts.
            EXPECT_EQ(receipts.find_first_of("-/"), std::string::npos);
        } else {
            EXPECT_EQ(Boxes(), Calls{S(c.message)});
        }
    }
}

TEST_F(LeftView, AnEntryTheFunctionCannotTakeIsToldBeforeAnythingGoesOut)
{
    // 61212 with a ticket number, by the create button, by Enter in the entry and by F5.
    Choose(61212);
    Left().EnableControls(true);
    Left().SetEntryText("7812345678901");
    // One answer for each of the three routes tried below; all of them must end in the same
    // refusal, 61232.
    m_boxes.Answer({platform::IDOK, platform::IDOK, platform::IDOK});
    EXPECT_FALSE(Left().OnCreateJob());
    EXPECT_EQ(Boxes(), Calls{S(61232)});
    EXPECT_TRUE(Left().ControlsEnabled()) << "enabled again";
    EXPECT_EQ(Left().EntryText(), "7812345678901") << "the entry stays as typed";

    auto* entry = Get<QLineEdit>(CLeftView::kEntry);
    entry->setFocus();
    QTest::keyClick(entry, Qt::Key_Return);
    // Waits for exactly one box beyond those already read, which allows the key to be handled
    // later from the event loop.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_boxes.Shown().size() == m_seen + 1; }));
    EXPECT_EQ(Boxes(), Calls{S(61232)});

    QTest::keyClick(entry, Qt::Key_F5);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_boxes.Shown().size() == m_seen + 1; }));
    EXPECT_EQ(Boxes(), Calls{S(61232)});

    // Nothing went out: no session was asked for.
    EXPECT_EQ(m_frame->ConnManager().IsBusy(), 0);
}

TEST_F(LeftView, F6MarksTheSelectedLineAndF7AsksForASingleTicketForTheFare)
{
    Choose(61211);
    Left().EnableControls(true);
    Left().AddListLine("7812345678901");
    Left().AddListLine("7812345678902");
    auto* list = Get<QTableWidget>(CLeftView::kList);
    // Rows count from zero, so this selects the second line, and the default file name is built
    // from that line's text.
    list->selectRow(1);
    EXPECT_EQ(Left().GetSelectedIndex(), 1);
    EXPECT_EQ(Left().GetDefaultFileName(), "7812345678902.mht");
    auto* entry = Get<QLineEdit>(CLeftView::kEntry);
    entry->setFocus();
    QTest::keyClick(entry, Qt::Key_F6);
    // The mark is a " *" appended to the line's own text. The extra parentheses are needed because
    // the macro would otherwise split its arguments at the comma inside the braces.
    EXPECT_EQ(Left().ListLines(), (Calls{"7812345678901", "7812345678902 *"}));
    QTest::keyClick(entry, Qt::Key_F6);
    EXPECT_EQ(Left().ListLines(), (Calls{"7812345678901", "7812345678902 *"})) << "marked once";

    Choose(61444);
    Left().EnableControls(true);
    // A 15-digit entry, a form the input check accepts for 61211, is still refused by F7, with
    // message 61461.
    Left().SetEntryText("781234567890103");
    m_boxes.Answer({platform::IDOK});
    QTest::keyClick(entry, Qt::Key_F7);
    // Read without waiting, unlike for Enter and F5, so this refusal must come up within keyClick
    // itself.
    EXPECT_EQ(Boxes(), Calls{S(61461)});
    EXPECT_TRUE(Left().ListLines().empty()) << "the list is cleared first";
    EXPECT_TRUE(Left().ControlsEnabled());
}

struct LayoutCase {
    int function;
    uint32_t create, print, printAll;  // 0: "-" and hidden
    bool counters;
    uint32_t hint;
    int entryLabel;  // 0: the entry row hidden
    bool receiptRow, fareRow;
};

TEST_F(LeftView, EachFunctionLaysOutItsButtonsRowsAndHint)
{
    // Counters and hint exclude each other: a row has hint 0 exactly where counters is true. An
    // entryLabel of 0, as for 61445, means that the whole entry row is gone.
    const LayoutCase cases[] = {
        {61208, 61224, 61225, 0, true, 0, CLeftView::kEntryLabel, false, false},
        {61475, 61224, 61225, 0, true, 0, CLeftView::kEntryLabel, false, false},
        {61444, 61224, 61225, 61459, true, 0, CLeftView::kTicketLabel, false, true},
        {61474, 61224, 61225, 61459, true, 0, CLeftView::kTicketLabel, false, true},
        {61209, 61226, 0, 0, false, 61456, CLeftView::kTicketLabel, true, false},
        {61485, 61226, 0, 0, false, 61456, CLeftView::kTicketLabel, true, false},
        {61445, 61447, 0, 0, false, 61457, 0, true, false},
        {61210, 61221, 0, 0, false, 61455, CLeftView::kEntryLabel, false, false},
        {61211, 61222, 61223, 61218, false, 61458, CLeftView::kEntryLabel, false, false},
        {61212, 61222, 61223, 0, false, 61455, CLeftView::kEntryLabel, false, false},
        {61213, 61222, 61223, 0, false, 61455, CLeftView::kEntryLabel, false, false},
    };
    const auto text = [&](int id) { return platform::QStringToGbk(Get<QAbstractButton>(id)->text()); };
    // isHidden() reports the control's own state, whereas isVisible() would also depend on its
    // parents.
    const auto shown = [&](int id) { return !Left().Control(id)->isHidden(); };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.function);
        // The engine's mode turns the void function's name into the overdue void.
        m_frame->SetCurrentFunction(c.function == 61485 ? 61485 : 0);
        // All three boxes are filled before the layout, so that clearing shows. For 61445 the
        // entry must come back empty while the receipt box keeps "1234567890".
        Left().SetEntryText("ABC123");
        Left().SetReceiptBoxText("1234567890");
        Left().SetFareBoxText("100");
        // Everything is enabled beforehand, so a print button found disabled below was disabled by
        // the layout.
        Left().EnableControls(true);
        Choose(c.function);
        EXPECT_EQ(Left().GetFunction(), c.function);
        EXPECT_EQ(text(CLeftView::kCreate), S(c.create));
        EXPECT_TRUE(shown(CLeftView::kCreate));
        for (const auto& [id, expected] : {std::pair{CLeftView::kPrint, c.print}, std::pair{CLeftView::kPrintAll, c.printAll}}) {
            EXPECT_EQ(text(id), expected ? S(expected) : "-") << id;
            EXPECT_EQ(shown(id), expected != 0) << id;
        }
        EXPECT_FALSE(Left().Control(CLeftView::kPrint)->isEnabled());
        // A visible button need not be enabled: 61474 and 61211 show this one too, yet only 61444
        // has it enabled right after the choice.
        EXPECT_EQ(Left().Control(CLeftView::kPrintAll)->isEnabled(), c.function == 61444);
        EXPECT_EQ(shown(CLeftView::kCounters), c.counters);
        EXPECT_EQ(shown(CLeftView::kHint), !c.counters);
        if (c.hint != 0) {
            EXPECT_EQ(platform::QStringToGbk(Get<QLabel>(CLeftView::kHint)->text()), S(c.hint));
        }
        EXPECT_EQ(shown(CLeftView::kEntryLabel), c.entryLabel == CLeftView::kEntryLabel);
        EXPECT_EQ(shown(CLeftView::kTicketLabel), c.entryLabel == CLeftView::kTicketLabel);
        EXPECT_EQ(shown(CLeftView::kEntry), c.entryLabel != 0);
        EXPECT_EQ(Left().EntryText(), c.entryLabel != 0 ? "ABC123" : "");
        EXPECT_EQ(shown(CLeftView::kReceiptLabel), c.receiptRow);
        EXPECT_EQ(shown(CLeftView::kReceipts), c.receiptRow);
        EXPECT_EQ(Left().ReceiptBoxText(), c.receiptRow ? "1234567890" : "");
        EXPECT_EQ(shown(CLeftView::kFareLabel), c.fareRow);
        EXPECT_EQ(shown(CLeftView::kFare), c.fareRow);
        EXPECT_EQ(Left().FareBoxText(), c.fareRow ? "100" : "");
        EXPECT_FALSE(shown(CLeftView::kImport));
    }
}

TEST_F(LeftView, TheControlsStandAtTheirPlacesWithRedStatics)
{
    const std::pair<int, QRect> places[] = {
        {CLeftView::kInfoButton, QRect(10, 5, 150, 20)}, {CLeftView::kFunctionLabel, QRect(10, 75, 68, 20)},
        {CLeftView::kEntry, QRect(70, 95, 190, 20)},     {CLeftView::kCreate, QRect(10, 160, 150, 25)},
        {CLeftView::kPrintAll, QRect(10, 210, 150, 25)},
    };
    for (const auto& [id, rect] : places) {
        EXPECT_EQ(Left().Control(id)->geometry(), rect) << id;
    }
    EXPECT_EQ(Get<QLabel>(CLeftView::kFunctionLabel)->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_EQ(Left().font().pixelSize(), 14);
    // Eight characters let "123456.7" be typed in full, although ValidateInput refuses it; the
    // length limit does not replace that check.
    EXPECT_EQ(Get<QLineEdit>(CLeftView::kFare)->maxLength(), 8);
    // Typed text is upper case.
    auto* entry = Get<QLineEdit>(CLeftView::kEntry);
    Left().EnableControls(true);
    entry->clear();
    entry->setFocus();
    QTest::keyClicks(entry, "abc12");
    EXPECT_EQ(entry->text().toStdString(), "ABC12");
    // The list follows the pane's size.
    Left().resize(300, 600);
    // The width of 280 is the pane's 300 less a margin of 10 on either side.
    EXPECT_EQ(Left().Control(CLeftView::kList)->geometry(), QRect(10, 250, 280, 430));
}

TEST_F(LeftView, TheFunctionListDependsOnTheLanguageAndTheChoiceSurvivesARestart)
{
    // The order matters as well as the content, because the combo box is driven by position
    // further down.
    const Calls all{S(61475), S(61474), S(61445), S(61444), S(61208), S(61209),
                    S(61210), S(61211), S(61212), S(61213)};
    EXPECT_EQ(Left().FunctionNames(), all);
    // The language is a value outside the panel, so it is set before the second panel is built and
    // put back to 0 afterwards for the rest of the test.
    combrel::SetLanguageValue(2);
    {
        CLeftView english(nullptr);
        EXPECT_EQ(english.FunctionNames(), (Calls{S(61210), S(61211), S(61212), S(61213)}));
    }
    combrel::SetLanguageValue(0);

    // Position 8, counted from zero in the full list above, is 61212.
    Get<QComboBox>(CLeftView::kFunctionList)->setCurrentIndex(8);  // the user's choice
    EXPECT_EQ(Left().GetFunction(), 61212) << "laid out at once";
    // The frame is destroyed and the profile cache dropped before reading, so the value must
    // really have reached the ini file.
    m_frame.reset();
    platform::ResetProfileCacheForTests();
    // The function number is stored and not the list position, which would point to another
    // function in the shorter list of language 2.
    EXPECT_EQ(platform::ReadProfileString("LEFTVIEW", "SELECT_FUNCTION", "", combrel::ItineraryIniPath()), "61212");
    m_frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(m_frame->LoadFrame());
    // Stopped before the wait for the window, which runs the event loop and could let the connect
    // timer fire.
    m_frame->KillTimer(CMainFrame::kTimerConnect);
    m_frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    EXPECT_EQ(Left().GetFunction(), 61212);
    EXPECT_EQ(Get<QComboBox>(CLeftView::kFunctionList)->currentText().toStdString(),
              platform::GbkToUtf8(S(61212)));
    // 61222 is the create caption of 61212 in the layout table, so the restored choice was laid
    // out and not merely selected.
    EXPECT_EQ(platform::QStringToGbk(Get<QAbstractButton>(CLeftView::kCreate)->text()), S(61222));
}

} // namespace
