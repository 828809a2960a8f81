// Buttons and links: state images pixel for pixel, check-box mode, state colours, the
// account drop-down, image buttons and links.
#include "ControlsTestSupport.h"

#include "terminal/shell/controls/ButtonST.h"
#include "terminal/shell/controls/HyperLink.h"
#include "terminal/shell/controls/ImageButton.h"
#include "terminal/shell/controls/DropDownDlg.h"

#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/qt/ResourcesQt.h"
#include "support/UrlOpenerRecorder.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

using namespace controlstest;

namespace {

const QColor kKey(255, 0, 255);

// A 4x2 picture with one transparent pixel and colours whose sums test the truncation.
QImage Picture()
{
    QImage image(4, 2, QImage::Format_RGB32);
    image.setPixelColor(0, 0, kKey);
    image.setPixelColor(1, 0, QColor(200, 100, 50));
    image.setPixelColor(2, 0, QColor(3, 7, 255));
    image.setPixelColor(3, 0, QColor(1, 1, 1));
    image.setPixelColor(0, 1, QColor(255, 255, 255));
    image.setPixelColor(1, 1, QColor(10, 20, 30));
    image.setPixelColor(2, 1, QColor(0, 0, 0));
    image.setPixelColor(3, 1, QColor(128, 64, 32));
    return image;
}

void Enter(QWidget* widget)
{
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(widget, &event);
}

void Leave(QWidget* widget)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

class Controls : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform::LoadLanguageModule("KavloCn")); }
};

} // namespace

TEST(ButtonST, GreyAndDarkerCopiesPixelForPixel)
{
    const QImage grey = CButtonST::GreyCopy(Picture(), kKey);
    const QImage darker = CButtonST::DarkerCopy(Picture(), kKey);
    struct Case {
        QPoint at;
        QColor grey, darker;
    } cases[] = {
        {{0, 0}, kKey, kKey},                                   // transparent stays
        {{1, 0}, QColor(124, 124, 124), QColor(150, 75, 37)},   // 59.8+58.7+5.7 = 124.2
        {{2, 0}, QColor(34, 34, 34), QColor(2, 5, 191)},        // 0.897+4.109+29.07
        {{3, 0}, QColor(0, 0, 0), QColor(0, 0, 0)},             // 0.999 truncates to 0
        {{0, 1}, QColor(255, 255, 255), QColor(191, 191, 191)},
        {{1, 1}, QColor(18, 18, 18), QColor(7, 15, 22)},
        {{3, 1}, QColor(79, 79, 79), QColor(96, 48, 24)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(grey.pixelColor(c.at), c.grey) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(darker.pixelColor(c.at), c.darker) << c.at.x() << "," << c.at.y();
    }
}

TEST_F(Controls, NormalGreyImageShowsAwayColourOnHoverAndPress)
{
    CButtonST button;
    button.resize(24, 20);
    const QImage active = platform::LoadPixmap(363).toImage();
    ASSERT_FALSE(active.isNull());
    ASSERT_EQ(button.SetStateBitmaps(363, Qt::white, CButtonST::kGreyCopy, QColor()), 0);
    const QImage grey = CButtonST::GreyCopy(active, Qt::white);
    // Placed centred: without a caption the image is centred both ways.
    const QPoint origin((24 - active.width()) / 2, (20 - active.height()) / 2);
    QPoint ink(-1, -1);
    for (int y = 0; y < active.height() && ink.x() < 0; ++y) {
        for (int x = 0; x < active.width(); ++x) {
            if (active.pixelColor(x, y) != Qt::white && grey.pixelColor(x, y) != active.pixelColor(x, y)) {
                ink = {x, y};
                break;
            }
        }
    }
    ASSERT_GE(ink.x(), 0);
    EXPECT_EQ(button.grab().toImage().pixelColor(origin + ink), grey.pixelColor(ink));
    Enter(&button);
    EXPECT_TRUE(button.IsMouseOver());
    EXPECT_EQ(button.grab().toImage().pixelColor(origin + ink), active.pixelColor(ink));
    Leave(&button);
    EXPECT_EQ(button.grab().toImage().pixelColor(origin + ink), grey.pixelColor(ink));
    // The transparent colour shows the background.
    button.SetStateColor(CButtonST::BTNST_COLOR_BK_OUT, QColor(1, 2, 3));
    QPoint clear(-1, -1);
    for (int x = 0; x < active.width() && clear.x() < 0; ++x) {
        if (active.pixelColor(x, 0) == Qt::white) {
            clear = {x, 0};
        }
    }
    ASSERT_GE(clear.x(), 0);
    EXPECT_EQ(button.grab().toImage().pixelColor(origin + clear), QColor(1, 2, 3));
}

TEST(ButtonST, StateColoursCheckBoxAndPictureErrors)
{
    CButtonST button;
    EXPECT_EQ(button.SetStateColor(6, Qt::red), 3);
    EXPECT_NE(button.StateColor(5), QColor(Qt::red));
    EXPECT_EQ(button.SetStateColor(5, Qt::red), 0);
    EXPECT_EQ(button.StateColor(5), QColor(Qt::red));
    // A picture the module does not have cannot be measured.
    EXPECT_EQ(button.SetStateBitmaps(4242, Qt::white, 0, Qt::white), 1);
    EXPECT_TRUE(button.StateImage(0).isNull());

    button.SetCheckBoxMode(true);
    button.resize(30, 20);
    button.SetStateColor(CButtonST::BTNST_COLOR_BK_IN, QColor(0, 200, 0));
    button.SetStateColor(CButtonST::BTNST_COLOR_BK_OUT, QColor(0, 0, 200));
    button.SetStateColor(CButtonST::BTNST_COLOR_BK_FOCUS, QColor(0, 0, 200));
    button.SetCheck(2);
    EXPECT_EQ(button.GetCheck(), 1);
    // Checked: drawn pressed (the pressed background) with the mouse away.
    EXPECT_EQ(button.grab().toImage().pixelColor(15, 10), QColor(0, 200, 0));
    Click(&button);
    EXPECT_EQ(button.GetCheck(), 0);
    EXPECT_EQ(button.grab().toImage().pixelColor(15, 10), QColor(0, 0, 200));
    Click(&button);
    EXPECT_EQ(button.GetCheck(), 1);
    EXPECT_EQ(button.grab().toImage().pixelColor(15, 10), QColor(0, 200, 0));
    button.SetCheck(7);
    EXPECT_EQ(button.GetCheck(), 0);
}

TEST_F(Controls, DropDownStaysOpenWhileTheMouseMovesIntoIt)
{
    QWidget bar;
    bar.resize(200, 100);
    auto* button = new CButtonST(&bar);
    button->setGeometry(10, 10, 30, 20);
    bar.show();
    EXPECT_FALSE(button->IsDropDownEnabled());
    EXPECT_TRUE(button->ShowDropDown(0));
    EXPECT_EQ(button->GetDropDown(), nullptr);  // not enabled: nothing
    button->ResetDropDown();
    ASSERT_TRUE(button->ShowDropDown(1));
    CDropDownDlg* popup = button->GetDropDown();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->pos(), button->mapToGlobal(QPoint(0, button->height())));
    EXPECT_TRUE(button->IsDropDownShown());

    QCursor::setPos(popup->frameGeometry().center());
    Leave(button);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(button->IsDropDownShown());

    QCursor::setPos(popup->frameGeometry().bottomRight() + QPoint(20, 20));
    Leave(button);
    EXPECT_FALSE(button->IsDropDownShown());
    Pump();
    // The popup went and told its button.
    EXPECT_EQ(button->GetDropDown(), nullptr);
    EXPECT_TRUE(button->IsDropDownEnabled());
}

TEST_F(Controls, DisabledImageButtonWithoutItsPictureShowsTheNormalOneDithered)
{
    const QImage normal = platform::LoadPixmap(363).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(normal.isNull());
    CImageButton button(363, 0, 0, 0, false);
    button.resize(normal.size());
    const QColor face = button.palette().color(QPalette::Button);
    const QImage enabled = button.grab().toImage();
    button.setEnabled(false);
    const QImage disabled = button.grab().toImage();
    int dithered = 0, kept = 0;
    for (int y = 1; y < normal.height() - 1; ++y) {
        for (int x = 1; x < normal.width() - 1; ++x) {
            const bool even = (x - (y & 1)) % 2 == 0;
            if (even) {
                EXPECT_EQ(disabled.pixelColor(x, y), face) << x << "," << y;
                ++dithered;
            } else {
                EXPECT_EQ(disabled.pixelColor(x, y), normal.pixelColor(x, y)) << x << "," << y;
                EXPECT_EQ(enabled.pixelColor(x, y), normal.pixelColor(x, y)) << x << "," << y;
                ++kept;
            }
        }
    }
    EXPECT_GT(dithered, 0);
    EXPECT_GT(kept, 0);
    EXPECT_EQ(button.SetHAlign(CImageButton::kRight), 0u);
    EXPECT_EQ(button.SetHAlign(CImageButton::kLeft), CImageButton::kRight);
}

TEST(HyperLink, EmptyTextShowsTheTargetAndFitsIt)
{
    QWidget dialog;
    auto* item = new QLabel(&dialog);
    item->setGeometry(10, 10, 300, 40);
    CHyperLink link;
    link.setParent(&dialog);
    link.SetLinkTarget("https://www.example.com/");
    link.SubclassDlgItem(item);
    EXPECT_EQ(link.text(), "https://www.example.com/");
    EXPECT_EQ(link.toolTip(), "https://www.example.com/");
    QFont underlined = link.font();
    underlined.setUnderline(true);
    EXPECT_EQ(link.size(), QFontMetrics(underlined).size(Qt::TextSingleLine, link.text()));
    EXPECT_EQ(link.pos(), QPoint(10, 10));
    // Drawn in the link colour.
    const QImage shot = link.grab().toImage();
    bool blue = false;
    for (int x = 0; x < shot.width() && !blue; ++x) {
        for (int y = 0; y < shot.height(); ++y) {
            blue = blue || shot.pixelColor(x, y) == QColor(0, 0, 238);
        }
    }
    EXPECT_TRUE(blue);
}

TEST(HyperLink, OnlyWebAndMailLinksOpenAndARefusalIsTold)
{
    testsupport::UrlOpenerRecorder opener({"http", "https", "mailto", "file", "javascript", "calc"});
    for (const char* target : {"file:///etc/passwd", "calc.exe", "javascript:alert(1)", "", "http//broken"}) {
        EXPECT_EQ(CHyperLink::OpenLink(target), CHyperLink::kNoAssociation) << target;
    }
    EXPECT_TRUE(opener.Opened().empty());
    EXPECT_EQ(CHyperLink::OpenLink("https://www.example.com/a b"), CHyperLink::kNoAssociation);  // not a URL
    EXPECT_EQ(CHyperLink::OpenLink("https://www.example.com/"), CHyperLink::kOpened);
    EXPECT_EQ(CHyperLink::OpenLink("mailto:agent@example.com"), CHyperLink::kOpened);
    EXPECT_EQ(opener.Opened(), (std::vector<QString>{"https://www.example.com/", "mailto:agent@example.com"}));
    EXPECT_EQ(CHyperLink::ErrorText(26), "Unable to open hyperlink:\n\nA sharing violation occurred. ");
    EXPECT_EQ(CHyperLink::ErrorText(99), "Unable to open hyperlink:\n\nUnknown Error (99) occurred.");

    platform::MessageBoxScript boxes;
    boxes.Answer({platform::IDOK});
    CHyperLink link;
    link.SetLinkTarget("file:///etc/passwd");
    link.resize(200, 20);
    Click(&link);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text,
              "Unable to open hyperlink:\n\nThere is no application associated\nwith the given filename extension.");
    EXPECT_EQ(boxes.Shown()[0].caption, "Kavlo 3");
    EXPECT_EQ(boxes.Shown()[0].Icon(), platform::MB_ICONEXCLAMATION);
    EXPECT_FALSE(link.IsVisited());
}
