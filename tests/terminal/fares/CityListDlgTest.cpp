#include "SearchPanelFixture.h"

#include "terminal/common/qt/Fonts.h"

#include "platform/Resources.h"

#include <QFontMetrics>

namespace {

using namespace searchtest;

const QColor kOrange(255, 108, 12);
// Anti-aliased glyph edges blend with the row; their cores stay near the colour.
constexpr int kTolerance = 40;

class CityList : public SearchPanel {
protected:
    // Row 1 (the first item) of the popup as drawn.
    QRect FirstRow() { return QRect(0, Popup()->RowHeight(), Popup()->width(), Popup()->RowHeight()); }
    int TextWidth(const std::string& gbk)
    {
        return QFontMetrics(CreateSimpleFont(QStringLiteral("宋体"), Popup()->RowHeight() * 3 / 5, false))
            .horizontalAdvance(platform::GbkToQString(gbk));
    }
    int Orange(const QImage& image, int left, int right)
    {
        const QRect row = FirstRow();
        return CountNear(image, QRect(left, row.top(), right - left, row.height()), kOrange, kTolerance);
    }
};

TEST_F(CityList, NoMatchIsTwoRowsHighWithTheSorryText)
{
    EXPECT_EQ(Utf8(platform::LoadString(CCityListDlg::kNoAirport)), "对不起，找不到该城市");
    EXPECT_EQ(Utf8(platform::LoadString(CCityListDlg::kNoAirline)), "对不起，找不到该航空公司");
    for (CRichEditST* field : {Departure(), Airline()}) {
        TypeInto(field, "zzq");
        ASSERT_TRUE(Popup()->isVisible());
        EXPECT_TRUE(Popup()->Items().empty());
        EXPECT_EQ(Popup()->height(), 2 * Popup()->RowHeight());
        EXPECT_EQ(Popup()->IsAirlineMode(), field == Airline());
        const QImage image = Popup()->grab().toImage();
        EXPECT_GT(Orange(image, 0, image.width()), 10);
        // No highlighted row without a record.
        EXPECT_EQ(CountNear(image, FirstRow(), CCityListDlg::kHighlight), 0);
        field->clear();
        m_panel->HideCityList();
    }
}

TEST_F(CityList, AnExactCodeIsOrangeAndTheNamesPlain)
{
    TypeInto(Departure(), "PEK");
    ASSERT_EQ(Popup()->Items().size(), 1u);
    const QImage image = Popup()->grab().toImage();
    const int code = TextWidth(" PEK  ");
    EXPECT_GT(Orange(image, 0, code), 10);
    EXPECT_EQ(Orange(image, code, image.width()), 0);
    // The highlighted first row.
    EXPECT_GT(CountNear(image, FirstRow(), CCityListDlg::kHighlight), FirstRow().width() * 2);
}

TEST_F(CityList, PartOfAChineseNameIsOrange)
{
    TypeInto(Departure(), QStringLiteral("北京"));
    ASSERT_FALSE(Popup()->Items().empty());
    ASSERT_EQ(Popup()->Items()[0]->code, "PEK");
    const QImage image = Popup()->grab().toImage();
    const int code = TextWidth(" PEK  ");
    const int match = code + TextWidth(Gbk("北京"));
    EXPECT_EQ(Orange(image, 0, code), 0);
    EXPECT_GT(Orange(image, code, match), 10);
    EXPECT_EQ(Orange(image, match, image.width()), 0);
}

TEST_F(CityList, MouseHighlightsARowAndAClickPicksItOrTheCloseMarkCloses)
{
    TypeInto(Departure(), "i");
    ASSERT_EQ(Popup()->Items().size(), 10u);
    const int h = Popup()->RowHeight();
    MoveMouse(Popup(), QPoint(20, 3 * h + h / 2));
    EXPECT_EQ(Popup()->GetSelectedIndex(), 2);
    // The header is no row.
    MoveMouse(Popup(), QPoint(20, h / 2));
    EXPECT_EQ(Popup()->GetSelectedIndex(), 2);
    const TAirportInfo* third = Popup()->Items()[2];
    Click(Popup(), QPoint(20, 3 * h + h / 2));
    EXPECT_EQ(Text(Departure()), third->code + "  " + third->name);
    EXPECT_FALSE(Popup()->isVisible());

    TypeInto(Arrival(), "i");
    ASSERT_TRUE(Popup()->isVisible());
    Click(Popup(), Popup()->CloseMarkRect().center());
    EXPECT_FALSE(Popup()->isVisible());
    EXPECT_FALSE(m_panel->IsCityListShown());
    EXPECT_EQ(CCityListDlg::HookedPopup(), nullptr);
    EXPECT_EQ(m_panel->ChosenMatch(1), CAirlineQueDlg::kNoChoice);
}

TEST_F(CityList, WithoutARowHeightOnlyTheBackgroundAndFrameAreDrawn)
{
    CCityListDlg bare;
    bare.Create(nullptr);
    bare.resize(100, 60);
    const QImage image = bare.grab().toImage();
    EXPECT_EQ(CountNear(image, QRect(0, 0, 100, 60), Qt::white), 98 * 58);
    EXPECT_EQ(CountNear(image, QRect(0, 0, 100, 60), Qt::black), 2 * 100 + 2 * 58);
}

} // namespace
