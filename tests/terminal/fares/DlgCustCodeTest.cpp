#include "SearchPanelFixture.h"

#include "terminal/records/FileOpertor.h"
#include "terminal/shell/controls/OwnerDrawListBox.h"

namespace {

using namespace searchtest;

std::string Stored()
{
    std::string value;
    FileOpertor::GetInstance()->ReadCustCode(value);
    return value;
}

class CustCodePopup : public SearchPanel {
protected:
    void SetUp() override
    {
        // Twelve stored codes, oldest first, in the test's own kavlo.cfg.
        ASSERT_TRUE(FileOpertor::GetInstance()->WriteCustCode("c01;xab2;C03;c04;AB5;c06;c07;c08;c09;c10;c11;zAb12"));
        SearchPanel::SetUp();
    }
    CDlgCustCode* CodePopup() { return m_panel->GetCustCodePopup(); }
    COwnerDrawListBox* List() { return CodePopup()->ListBox(); }
    std::vector<std::string> Shown()
    {
        std::vector<std::string> texts;
        for (int row = 0; row < List()->count(); ++row) {
            texts.push_back(List()->ItemAt(row)->text);
        }
        return texts;
    }
    void ClickDeleteBox(int row)
    {
        const QRect item = List()->visualItemRect(List()->item(row));
        Press(List()->viewport(), COwnerDrawListBox::IconRect(item).center());
    }
};

TEST_F(CustCodePopup, AnEmptyFieldOffersTheTenOldestAboveTheField)
{
    Click(CustCode()->viewport(), QPoint(5, 5));
    ASSERT_TRUE(CodePopup()->isVisible());
    EXPECT_EQ(Shown(), (std::vector<std::string>{"c01", "xab2", "C03", "c04", "AB5", "c06", "c07", "c08", "c09", "c10"}));
    const QRect field = ScreenRectOf(CustCode());
    EXPECT_EQ(CodePopup()->geometry().bottom() + 1, field.top());
    EXPECT_EQ(CodePopup()->geometry().left(), field.left());
    EXPECT_EQ(CodePopup()->height(), 10 * COwnerDrawListBox::kItemHeight + 2);
    EXPECT_EQ(CodePopup()->Placement(), CodePopup()->geometry());
}

TEST_F(CustCodePopup, TypedTextOffersEveryCodeHoldingItAndKeysActOnTheList)
{
    TypeInto(CustCode(), "ab");
    ASSERT_TRUE(CodePopup()->isVisible());
    EXPECT_EQ(Shown(), (std::vector<std::string>{"xab2", "AB5", "zAb12"}));
    EXPECT_EQ(CodePopup()->height(), 3 * COwnerDrawListBox::kItemHeight + 2);
    EXPECT_EQ(List()->m_filter, "ab");
    // Down and Enter in the field choose in the list.
    Key(CustCode(), Qt::Key_Down);
    Key(CustCode(), Qt::Key_Down);
    Key(CustCode(), Qt::Key_Return);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !CodePopup()->isVisible(); }));
    EXPECT_EQ(Text(CustCode()), "AB5");
    EXPECT_EQ(CDlgCustCode::HookedPopup(), nullptr);
}

TEST_F(CustCodePopup, AClickPutsTheCodeIntoTheField)
{
    TypeInto(CustCode(), "c0");
    ASSERT_TRUE(CodePopup()->isVisible());
    const QRect third = List()->visualItemRect(List()->item(2));
    Click(List()->viewport(), QPoint(20, third.center().y()));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !CodePopup()->isVisible(); }));
    EXPECT_EQ(Text(CustCode()), "c04");
}

TEST_F(CustCodePopup, DeletingACodeRemovesItFromTheFileAndTheLastShownClosesThePopup)
{
    TypeInto(CustCode(), "ab");
    ASSERT_EQ(Shown().size(), 3u);
    ClickDeleteBox(1);
    EXPECT_EQ(Stored(), "c01;xab2;C03;c04;c06;c07;c08;c09;c10;c11;zAb12");
    // One of several: open again with the rest.
    EXPECT_TRUE(CodePopup()->isVisible());
    EXPECT_EQ(Shown(), (std::vector<std::string>{"xab2", "zAb12"}));

    CustCode()->setPlainText("C11");
    ASSERT_EQ(Shown(), (std::vector<std::string>{"c11"}));
    ClickDeleteBox(0);
    EXPECT_EQ(Stored(), "c01;xab2;C03;c04;c06;c07;c08;c09;c10;zAb12");
    EXPECT_FALSE(CodePopup()->isVisible());
    EXPECT_EQ(CDlgCustCode::HookedPopup(), nullptr);
}

TEST_F(CustCodePopup, APressInTheFieldKeepsItAndAnyOtherCloses)
{
    Click(CustCode()->viewport(), QPoint(5, 5));
    ASSERT_TRUE(CodePopup()->isVisible());
    Press(CustCode()->viewport(), QPoint(8, 8));
    EXPECT_TRUE(CodePopup()->isVisible());
    // The popup lies over the fields above; the buttons are beside it.
    Press(platform::GetDlgItem(m_panel, CAirlineQueDlg::IDC_RESET), QPoint(8, 8));
    EXPECT_FALSE(CodePopup()->isVisible());
    EXPECT_EQ(CDlgCustCode::HookedPopup(), nullptr);
}

TEST_F(CustCodePopup, ASearchWithANewCodeIsRememberedOnce)
{
    CodePopup()->RememberCode("NEW1");
    CodePopup()->RememberCode("NEW1");
    EXPECT_EQ(Stored(), "c01;xab2;C03;c04;AB5;c06;c07;c08;c09;c10;c11;zAb12;NEW1");
}

} // namespace
