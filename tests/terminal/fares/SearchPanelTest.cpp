/*
 * Drives the low-price search panel through key presses, mouse events and window messages, and
 * checks its fields, popups and what reaches the notify target. Typing into a field fills that
 * field's match list, numbered 0 for departure, 1 for arrival and 2 for airline, and the city
 * popup shows it. Return turns the highlighted row into the chosen match and the field's text, and
 * the search button builds its query from the fields. Tests that leave typed text unpicked hide
 * the popup before going on to a button or the swap mark. The usage counter and the multi-leg
 * delivery are singletons outside the fixture's panel.
 */
#include "SearchPanelFixture.h"

#include "terminal/fares/AirlineQueDlg.h"
#include "terminal/fares/CityListDlg.h"
#include "terminal/fares/DlgCustCode.h"

#include "terminal/shell/controls/ButtonST.h"
#include "terminal/shell/controls/RichEditST.h"
#include "terminal/shell/controls/XTFlatComboBox.h"
#include "terminal/web/FuncStatManager.h"
#include "terminal/web/MultiLegsQueryDelivery.h"

#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"
#include "support/TestSupport.h"
#include "support/TestWebHost.h"

#include <QApplication>
#include <QCheckBox>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace {

using namespace searchtest;
using searchtest::SearchPanel;

TEST_F(SearchPanel, TypingACodeOpensThePopupUnderTheFieldAndEnterTakesThePick)
{
    TypeInto(Departure(), "pek");
    ASSERT_TRUE(Popup()->isVisible());
    EXPECT_TRUE(m_panel->IsCityListShown());
    ASSERT_EQ(m_panel->Matches(0).size(), 1u);
    // The first match is highlighted as soon as the popup opens, so Return alone is enough to take
    // it.
    EXPECT_EQ(Popup()->GetSelectedIndex(), 0);
    const QRect field = ScreenRectOf(Departure());
    // QRect::bottom() is the last row inside the rectangle, so the popup starts on the very next
    // pixel row.
    EXPECT_EQ(Popup()->geometry().top(), field.bottom() + 1);
    EXPECT_EQ(Popup()->geometry().left(), field.left());
    EXPECT_EQ(Popup()->geometry().width(), field.width());
    // One header row and one row.
    EXPECT_EQ(Popup()->height(), 2 * Popup()->RowHeight());
    EXPECT_EQ(Popup()->RowHeight(), Arrival()->height() * 4 / 5);

    Key(Departure(), Qt::Key_Return);
    EXPECT_EQ(Text(Departure()), Gbk("PEK  北京首都"));
    EXPECT_EQ(m_panel->ChosenMatch(0), 0);
    EXPECT_FALSE(Popup()->isVisible());
    EXPECT_FALSE(m_panel->IsCityListShown());
    // The pick is a text pair: the code black, the name dark grey.
    QTextCursor cursor(Departure()->document());
    // charFormat() describes the character before the cursor. Position 1 therefore reads the P of
    // the code, and position 7, past three letters, two spaces and two characters of the name,
    // reads the name.
    cursor.setPosition(1);
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(0, 0, 0));
    cursor.setPosition(7);
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(49, 49, 49));

    // One more letter drops the pick.
    Departure()->moveCursor(QTextCursor::End);
    Type(Departure(), "x");
    EXPECT_EQ(m_panel->ChosenMatch(0), CAirlineQueDlg::kNoChoice);
}

TEST_F(SearchPanel, UpAndDownMoveTheHighlightWithinTheTenRows)
{
    TypeInto(Arrival(), "i");
    // The single letter fills the list to its limit of ten; with the header row the popup is
    // eleven rows high.
    ASSERT_EQ(m_panel->Matches(1).size(), 10u);
    EXPECT_EQ(Popup()->height(), 11 * Popup()->RowHeight());
    Key(Arrival(), Qt::Key_Up);
    EXPECT_EQ(Popup()->GetSelectedIndex(), 0);
    // Twelve presses from row 0 overshoot the last row on purpose: the highlight must stop at 9
    // and not wrap round, just as Up stopped at 0.
    for (int i = 0; i < 12; ++i) {
        Key(Arrival(), Qt::Key_Down);
    }
    EXPECT_EQ(Popup()->GetSelectedIndex(), 9);
    Key(Arrival(), Qt::Key_Up);
    Key(Arrival(), Qt::Key_Up);
    EXPECT_EQ(Popup()->GetSelectedIndex(), 7);
    // Fetched before Return, so the expected text doesn't depend on what the pick does to the
    // match list.
    const TAirportInfo* eighth = m_panel->Matches(1)[7];
    Key(Arrival(), Qt::Key_Return);
    EXPECT_EQ(Text(Arrival()), eighth->code + "  " + eighth->name);
    EXPECT_EQ(m_panel->ChosenMatch(1), 7);
}

TEST_F(SearchPanel, AnAirlinePickReplacesWhatFollowsTheLastComma)
{
    // The comma typed here is the full-width one. It separates codes like the ASCII comma, so only
    // the "m" after it is looked up.
    TypeInto(Airline(), QStringLiteral("ca，m"));
    ASSERT_TRUE(Popup()->isVisible());
    EXPECT_TRUE(Popup()->IsAirlineMode());
    ASSERT_FALSE(m_panel->Matches(2).empty());
    EXPECT_EQ(m_panel->Matches(2)[0]->code, "MU");
    Key(Airline(), Qt::Key_Return);
    // The earlier code stays as typed, in lower case, while the full-width comma is written back
    // as an ASCII one.
    EXPECT_EQ(Text(Airline()), "ca,MU");
    EXPECT_EQ(m_panel->ChosenMatch(2), 0);
    std::string single;
    // The field holds two codes, yet the call succeeds and gives the one that was picked.
    EXPECT_TRUE(m_panel->GetSingleAirline(single));
    EXPECT_EQ(single, "MU");
}

TEST_F(SearchPanel, PressesOnTheCityFieldsKeepThePopupAndAnyOtherCloses)
{
    QWidget elsewhere;
    // Placed to the right of the panel's window, which is 400 wide from x = 100, so that the two
    // don't overlap.
    elsewhere.setGeometry(600, 100, 100, 100);
    elsewhere.show();
    struct Case {
        const char* name;
        QWidget* target;
        bool staysOpen;
    };
    const Case cases[] = {
        {"departure", Departure()->viewport(), true},
        {"arrival", Arrival()->viewport(), true},
        {"airline", Airline()->viewport(), false},
        {"customer code", CustCode()->viewport(), false},
        {"search button", platform::GetDlgItem(m_panel, CAirlineQueDlg::IDC_SEARCH), false},
        {"another window", &elsewhere, false},
    };
    for (const Case& c : cases) {
        TypeInto(Departure(), "pe");
        ASSERT_TRUE(Popup()->isVisible()) << c.name;
        // A press alone must decide it; the check comes before any click is completed.
        Press(c.target, QPoint(3, 3));
        EXPECT_EQ(Popup()->isVisible(), c.staysOpen) << c.name;
        EXPECT_EQ(m_panel->IsCityListShown(), c.staysOpen) << c.name;
        // Clears the text and the popup, so that each case starts the same even after one that
        // left the popup open.
        Departure()->clear();
        m_panel->HideCityList();
    }
}

TEST_F(SearchPanel, AnyResizeClosesBothPopups)
{
    // A code is remembered first so that the customer code popup has something to offer when its
    // field is clicked.
    m_panel->GetCustCodePopup()->RememberCode("AB1");
    Click(CustCode()->viewport(), QPoint(5, 5));
    ASSERT_TRUE(m_panel->GetCustCodePopup()->isVisible());
    TypeInto(Departure(), "pe");
    ASSERT_TRUE(Popup()->isVisible());
    // The press in the departure field closed the code popup; open it again by message.
    std::string none;
    // The message carries the address of a local string. That works because SendMessage returns
    // only after the panel has handled it.
    platform::SendMessage(m_panel->Target(), CAirlineQueDlg::kMsgCustCodeChanged, reinterpret_cast<platform::WParam>(&none), 3);
    ASSERT_TRUE(m_panel->GetCustCodePopup()->isVisible());
    // Only the width changes, by 8 pixels, which is enough to close both popups.
    m_panel->resize(390, 270);
    EXPECT_FALSE(Popup()->isVisible());
    EXPECT_FALSE(m_panel->IsCityListShown());
    EXPECT_FALSE(m_panel->GetCustCodePopup()->isVisible());
    // Closing must also release each popup class's static hook, or a hidden popup would still be
    // registered there.
    EXPECT_EQ(CCityListDlg::HookedPopup(), nullptr);
    EXPECT_EQ(CDlgCustCode::HookedPopup(), nullptr);
}

TEST_F(SearchPanel, ThePopupFollowsWhenTheWindowMoves)
{
    TypeInto(Departure(), "pe");
    ASSERT_TRUE(Popup()->isVisible());
    const int height = Popup()->height();
    m_window->move(160, 140);
    // The window system may report the move later, so the popup's place is polled instead of read
    // once.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Popup()->geometry().top() == ScreenRectOf(Departure()).bottom() + 1; }));
    EXPECT_EQ(Popup()->geometry().left(), ScreenRectOf(Departure()).left());
    // The popup is only shifted; its rows are not laid out to another height.
    EXPECT_EQ(Popup()->height(), height);
}

TEST_F(SearchPanel, TheSearchSendsTheCityPairAndAirlinesOrTellsWhyNot)
{
    // Takes the message boxes in place of a user, so that a refused search doesn't block the test.
    platform::MessageBoxScript boxes;
    TypeInto(Departure(), "pek");
    TypeInto(Arrival(), "sha");
    TypeInto(Airline(), QStringLiteral("ca，mu"));
    m_panel->HideCityList();
    ClickButton(CAirlineQueDlg::IDC_SEARCH);
    ASSERT_EQ(m_notify.Queries().size(), 1u);
    EXPECT_EQ(m_notify.Queries()[0].message, 1235u);
    // Codes typed without a pick are accepted and put in upper case: the two cities run together,
    // then a bar, then the airlines with an ASCII comma.
    EXPECT_EQ(m_notify.Queries()[0].text, "PEKSHA|CA,MU");
    // Counted for the signed-in user only.
    EXPECT_EQ(CFuncStatManager::GetInstance()->GetCount(Gbk("低价搜索")), 0);
    testsupport::TestWebHost user;
    CFuncStatManager::GetInstance()->SetSettings(&user);
    ClickButton(CAirlineQueDlg::IDC_SEARCH);
    ASSERT_EQ(m_notify.Queries().size(), 2u);
    EXPECT_EQ(CFuncStatManager::GetInstance()->GetCount(Gbk("低价搜索")), 1);
    // The manager was given the address of a local object, so it is detached before that object
    // goes out of scope.
    CFuncStatManager::GetInstance()->SetSettings(nullptr);

    struct Case {
        const char* name;
        int field;
        const char* text;
        uint32_t message;
    };
    // Each row spoils one field of a form that is otherwise valid. The first clashes with the two
    // airlines still in the form, 930 has only three digits, and 2460 has sixty minutes.
    const Case cases[] = {
        {"customer code with two airlines", CAirlineQueDlg::IDC_CUSTCODE, "AB1", 164},
        {"bad leave time", CAirlineQueDlg::IDC_LEAVE_TIME, "930", 162},
        {"bad return time", CAirlineQueDlg::IDC_RETURN_TIME, "2460", 163},
        {"digits for an airline", CAirlineQueDlg::IDC_AIRLINE, "123", 161},
    };
    for (const Case& c : cases) {
        // The answer must be queued before the click, because the box is shown and answered while
        // the click is being handled.
        boxes.Answer({platform::IDOK});
        const std::string before = Text(Field(c.field));
        Field(c.field)->setPlainText(QString::fromUtf8(c.text));
        m_panel->HideCityList();
        m_panel->GetCustCodePopup()->hide();
        ClickButton(CAirlineQueDlg::IDC_SEARCH);
        ASSERT_FALSE(boxes.Shown().empty()) << c.name;
        EXPECT_EQ(boxes.Shown().back().text, platform::LoadString(c.message)) << c.name;
        EXPECT_EQ(boxes.Shown().back().caption, "Kavlo 3");
        // The count stays at the two queries sent above, so the refused search sent nothing.
        EXPECT_EQ(m_notify.Queries().size(), 2u) << c.name;
        // Puts the good text back, so that the next case fails for its own reason and not for this
        // one.
        Field(c.field)->setPlainText(platform::GbkToQString(before));
    }
    // No answer is left over, so each refused search used up the one queued for it.
    EXPECT_EQ(boxes.Unanswered(), 0u);
    // A departure that still shows its prompt.
    boxes.Answer({platform::IDOK});
    // Reset puts the prompt back into the departure field, and a prompt doesn't count as a city.
    ClickButton(CAirlineQueDlg::IDC_RESET);
    ClickButton(CAirlineQueDlg::IDC_SEARCH);
    EXPECT_EQ(boxes.Shown().back().text, platform::LoadString(166));
    EXPECT_EQ(Utf8(platform::LoadString(166)), "请选择正确的城市或输入正确三字码");

    // The page buttons send at once, unchecked.
    m_notify.Clear();
    // The form is still in its reset state, without any city, and yet both page messages go out.
    ClickButton(CAirlineQueDlg::IDC_PAGE_UP);
    ClickButton(CAirlineQueDlg::IDC_PAGE_DOWN);
    ASSERT_EQ(m_notify.Queries().size(), 2u);
    EXPECT_EQ(m_notify.Queries()[0].message, 1236u);
    EXPECT_EQ(m_notify.Queries()[0].text, "SPB:");
    EXPECT_EQ(m_notify.Queries()[1].text, "SPN:");
}

TEST_F(SearchPanel, TabWalksThePickFieldsAndOnlyClosesThePopupInATimeField)
{
    // Fixes the starting point; three Tabs then lead through 1 and 2 back to 0.
    m_panel->ActivateField(0);
    Key(Departure(), Qt::Key_Tab, "\t");
    EXPECT_EQ(m_panel->LastActivatedField(), 1);
    EXPECT_TRUE(Arrival()->hasFocus());
    Key(Arrival(), Qt::Key_Tab, "\t");
    EXPECT_EQ(m_panel->LastActivatedField(), 2);
    EXPECT_TRUE(Airline()->hasFocus());
    Key(Airline(), Qt::Key_Tab, "\t");
    EXPECT_EQ(m_panel->LastActivatedField(), 0);
    EXPECT_TRUE(Departure()->hasFocus());

    TypeInto(Departure(), "pe");
    ASSERT_TRUE(Popup()->isVisible());
    // Remembered because Tab in a time field must close the popup without moving the panel's place
    // in the cycle.
    const int last = m_panel->LastActivatedField();
    Key(Field(CAirlineQueDlg::IDC_LEAVE_TIME), Qt::Key_Tab, "\t");
    EXPECT_FALSE(Popup()->isVisible());
    EXPECT_EQ(m_panel->LastActivatedField(), last);
}

TEST_F(SearchPanel, ResetGivesOneAdultNoChildAllCabinsAndThePrompts)
{
    auto* adults = static_cast<CXTFlatComboBox*>(platform::GetDlgItem(m_panel, CAirlineQueDlg::IDC_ADULTS));
    auto* children = static_cast<CXTFlatComboBox*>(platform::GetDlgItem(m_panel, CAirlineQueDlg::IDC_CHILDREN));
    auto* cabin = static_cast<CXTFlatComboBox*>(platform::GetDlgItem(m_panel, CAirlineQueDlg::IDC_CABIN));
    // Adults run from 1 to 9 and children from 0 to 4, so index 8 means nine adults and index 4
    // four children.
    ASSERT_EQ(adults->count(), 9);
    ASSERT_EQ(children->count(), 5);
    EXPECT_EQ(adults->itemText(8), QStringLiteral("9位"));
    EXPECT_EQ(children->itemText(0), QStringLiteral("0位"));
    adults->setCurrentIndex(8);
    children->setCurrentIndex(4);
    cabin->setCurrentIndex(3);
    EXPECT_EQ(m_panel->GetAdultCountText(), "9");
    EXPECT_EQ(m_panel->GetChildCountText(), "4");
    EXPECT_EQ(m_panel->GetCabinCode(), "F");
    TypeInto(Departure(), "pek");
    TypeInto(Field(CAirlineQueDlg::IDC_RETURN_TIME), "1200");
    TypeInto(CustCode(), "AB1");
    // The options are switched by clicking their labels. The asserts below make sure both are on,
    // otherwise the check after the reset would prove nothing.
    Click(m_panel, Centre(m_panel->Layout().labelDirect));
    Click(m_panel, Centre(m_panel->Layout().labelCustFare));
    ASSERT_TRUE(m_panel->IsDirectOnly());
    ASSERT_TRUE(m_panel->IsCustomerFareOnly());

    ClickButton(CAirlineQueDlg::IDC_RESET);
    EXPECT_EQ(m_panel->GetAdultCountText(), "1");
    EXPECT_EQ(m_panel->GetChildCountText(), "0");
    // All cabins is expressed as an empty code, although the box shows a text for it.
    EXPECT_EQ(m_panel->GetCabinCode(), "");
    EXPECT_EQ(cabin->currentText(), QStringLiteral("全部舱位等级"));
    EXPECT_FALSE(m_panel->IsDirectOnly());
    EXPECT_FALSE(m_panel->IsCustomerFareOnly());
    EXPECT_FALSE(Popup()->isVisible());
    EXPECT_FALSE(m_panel->GetCustCodePopup()->isVisible());
    // Pairs each field with the string id of its prompt. The two city fields share one prompt, and
    // so do the two time fields.
    const std::pair<int, uint32_t> prompts[] = {
        {CAirlineQueDlg::IDC_DEPARTURE, 90}, {CAirlineQueDlg::IDC_ARRIVAL, 90},      {CAirlineQueDlg::IDC_AIRLINE, 91},
        {CAirlineQueDlg::IDC_CUSTCODE, 122}, {CAirlineQueDlg::IDC_LEAVE_TIME, 123}, {CAirlineQueDlg::IDC_RETURN_TIME, 123},
    };
    for (const auto& [id, prompt] : prompts) {
        EXPECT_EQ(Text(Field(id)), platform::LoadString(prompt)) << id;
    }
    // The getters give an empty string while the field shows its prompt, so prompt text is never
    // taken for input.
    EXPECT_EQ(m_panel->GetDepartureTime(), "");
    EXPECT_EQ(m_panel->GetCustomerCode(), "");
}

TEST_F(SearchPanel, SwappingMovesThePickAndTheTypedText)
{
    TypeInto(Departure(), "pek");
    Key(Departure(), Qt::Key_Return);
    TypeInto(Arrival(), "sha");
    // The arrival is left as plain typed text, so the swap has a picked side and an unpicked side
    // to exchange.
    m_panel->HideCityList();
    Click(m_panel, Centre(m_panel->Layout().swapHit));
    EXPECT_EQ(Text(Arrival()), Gbk("PEK  北京首都"));
    // The chosen match moves along with its text, and so does the two-colour format. The typed
    // side brings no choice with it, so departure ends up without one.
    EXPECT_EQ(m_panel->ChosenMatch(1), 0);
    QTextCursor cursor(Arrival()->document());
    cursor.setPosition(1);
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(0, 0, 0));
    EXPECT_EQ(Text(Departure()), "sha");
    EXPECT_EQ(m_panel->ChosenMatch(0), CAirlineQueDlg::kNoChoice);
    m_panel->HideCityList();
    ClickButton(CAirlineQueDlg::IDC_SEARCH);
    ASSERT_FALSE(m_notify.Queries().empty());
    // Nothing follows the bar, because the airline field was never filled in.
    EXPECT_EQ(m_notify.Queries().back().text, "SHAPEK|");
}

TEST_F(SearchPanel, BackgroundsAndTheSwapMarkUnderTheMouse)
{
    const SearchPanelLayout& l = m_panel->Layout();
    const QRect swapBox(l.swapBox.left, l.swapBox.top, l.swapBox.Width(), l.swapBox.Height());
    QImage image = m_panel->grab().toImage();
    // Below the form's last row and beside the buttons nothing covers the columns.
    EXPECT_GT(CountNear(image, QRect(0, 262, l.formRight, 8), CAirlineQueDlg::kFormBackground), 0);
    EXPECT_GT(CountNear(image, QRect(l.formRight, 0, 8, 270), CAirlineQueDlg::kRightBackground), 0);
    // A third of the box is enough: the mark doesn't fill its box, so not every pixel there has
    // its colour.
    EXPECT_GT(CountNear(image, swapBox, QColor(144, 144, 144)), swapBox.width() * swapBox.height() / 3);
    EXPECT_EQ(CountNear(image, swapBox, QColor(0, 91, 181)), 0);

    MoveMouse(m_panel, Centre(l.swapHit));
    EXPECT_TRUE(m_panel->IsSwapHot());
    // The earlier image is a snapshot, so the panel is grabbed again to see the hot colour.
    image = m_panel->grab().toImage();
    EXPECT_GT(CountNear(image, swapBox, QColor(0, 91, 181)), swapBox.width() * swapBox.height() / 3);
    EXPECT_EQ(CountNear(image, swapBox, QColor(144, 144, 144)), 0);
    // This point lies in the bare strip at the bottom of the form, away from the swap area.
    MoveMouse(m_panel, QPoint(5, 265));
    EXPECT_FALSE(m_panel->IsSwapHot());
}

TEST_F(SearchPanel, TheLinkAndMessage1224OpenTheMultiLegPage)
{
    MoveMouse(m_panel, Centre(m_panel->Layout().multiLeg));
    EXPECT_TRUE(m_panel->IsLinkHot());
    Click(m_panel, Centre(m_panel->Layout().multiLeg));
    CMultiLegsQueryDelivery* delivery = CMultiLegsQueryDelivery::GetInstance();
    EXPECT_EQ(delivery->OpenedPages(), 1);
    EXPECT_EQ(delivery->GetNotifyWnd(), m_panel->Target());
    // Cleared so that the message path can be told from the click: the click set the panel as
    // notify target, while the message opens the page and leaves the target as it is.
    delivery->SetNotifyWnd(platform::kNoTarget);
    platform::SendMessage(m_panel->Target(), CAirlineQueDlg::kMsgOpenMultiLegs, 0, 0);
    EXPECT_EQ(delivery->OpenedPages(), 2);
    EXPECT_EQ(delivery->GetNotifyWnd(), platform::kNoTarget);
}

class EnglishSearchPanel : public SearchPanel {
protected:
    // Calls Make directly and not the base SetUp, which would build a Chinese panel first.
    void SetUp() override { Make(true); }
};

TEST_F(EnglishSearchPanel, FieldsMoveRightAndPicksShowTheEnglishName)
{
    EXPECT_EQ(Departure()->geometry().left(), 54);
    auto* adults = static_cast<CXTFlatComboBox*>(platform::GetDlgItem(m_panel, CAirlineQueDlg::IDC_ADULTS));
    // The English list shows the bare number, without the counting word of the Chinese one.
    EXPECT_EQ(adults->itemText(0), QStringLiteral("1"));
    TypeInto(Departure(), "pek");
    Key(Departure(), Qt::Key_Return);
    EXPECT_EQ(Text(Departure()), "PEK  beijing capital international");
}

} // namespace
