// The true-colour toolbar cut from real 24-bit BMPs, its drop-down buttons, and the flat
// combo box's type-ahead and frame.
#include "ControlsTestSupport.h"

#include "terminal/shell/controls/TrueColorToolBar.h"
#include "terminal/shell/controls/XTFlatComboBox.h"

#include "platform/Resources.h"
#include "platform/qt/ResourcesQt.h"

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace controlstest;

namespace {

// A bottom-up 24-bit BMP, as a file holds it: each 16-wide slot in a colour of its own,
// the bottom-left pixel the transparent colour.
std::string Bmp(int width, int height)
{
    // RGB888 has no alpha channel, so the BMP is written with 24 bits per pixel, which SetUp
    // checks.
    QImage image(width, height, QImage::Format_RGB888);
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            // The slot number sets the red part: x 16 to 31 gives 10 * 1 + 5 = 15, the red
            // expected in image 1 by the slicing test.
            image.setPixelColor(x, y, QColor(10 * (x / 16) + 5, 100, 200));
        }
    }
    image.setPixelColor(0, height - 1, QColor(255, 0, 255));
    // Pixel 20 lies 4 into slot 1 (20 - 16), away from the corner that supplies the colour. It
    // shows that the colour found there is cleared in a later image as well.
    image.setPixelColor(20, 3, QColor(255, 0, 255));  // transparent inside slot 1 too
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    // A BMP contains zero bytes; toStdString copies by length and so keeps them.
    return bytes.toStdString();
}

class ToolBar : public testing::Test {
protected:
    void SetUp() override
    {
        m_normal = Bmp(464, 20);
        m_odd = Bmp(50, 20);
        // The entries hold pointers into the two strings, so the strings are filled first and must
        // stay unchanged while the tables are in use. Numbers 254 and 253 share one strip of 464 /
        // 16 = 29 images.
        m_pictures = {{
            {254, reinterpret_cast<const unsigned char*>(m_normal.data()), static_cast<uint32_t>(m_normal.size())},
            {253, reinterpret_cast<const unsigned char*>(m_normal.data()), static_cast<uint32_t>(m_normal.size())},
            {77, reinterpret_cast<const unsigned char*>(m_odd.data()), static_cast<uint32_t>(m_odd.size())},
        }};
        // The popup entry heads the template and is not an action itself: the drop-down test finds
        // just the two commands in the opened menu.
        m_menuItems = {{{0, "popup", 0, platform::MF_POPUP}, {501, "First", 1, 0}, {502, "Second", 1, 0}}};
        m_menus = {{{900, m_menuItems.data(), static_cast<uint32_t>(m_menuItems.size())}}};
        platform::LanguageExtras extras;
        extras.pictures = m_pictures;
        extras.menus = m_menus;
        platform::InstallLanguageTables("ToolBarTest", {}, extras);
        ASSERT_EQ(m_normal.substr(0, 2), "BM");
        ASSERT_EQ(static_cast<unsigned char>(m_normal[28]), 24u);  // bits per pixel
    }
    std::string m_normal, m_odd;
    std::array<KavloPicture, 3> m_pictures;
    std::array<KavloMenuItem, 3> m_menuItems;
    std::array<KavloMenuTemplate, 1> m_menus;
};

} // namespace

TEST_F(ToolBar, SlicesTheStripIntoImagesWithTheBottomLeftPixelClear)
{
    CTrueColorToolBar bar;
    bar.addAction(QStringLiteral("a"))->setData(1);
    bar.addSeparator();
    bar.addAction(QStringLiteral("b"))->setData(2);
    // The arguments after the width are the normal, hot and disabled pictures. A 0 means there is
    // no such list, which leaves the hot list empty without failing the call.
    ASSERT_TRUE(bar.LoadImages(16, 254, 0, 253));
    EXPECT_EQ(bar.ImageList(CTrueColorToolBar::TB_SETIMAGELIST).size(), 29u);
    EXPECT_TRUE(bar.ImageList(CTrueColorToolBar::TB_SETHOTIMAGELIST).empty());
    EXPECT_EQ(bar.ImageList(CTrueColorToolBar::TB_SETDISABLEDIMAGELIST).size(), 29u);
    EXPECT_EQ(bar.LastTransparentColor(), QColor(255, 0, 255));
    const QImage second = bar.ImageList(CTrueColorToolBar::TB_SETIMAGELIST)[1].toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(second.size(), QSize(16, 20));
    EXPECT_EQ(second.pixelColor(0, 0), QColor(15, 100, 200));
    EXPECT_EQ(second.pixelColor(4, 3).alpha(), 0);  // x 20 of the strip
    EXPECT_EQ(second.pixelColor(5, 3).alpha(), 255);
    // Buttons take the images in order, separators none.
    const QImage onB = bar.actions()[2]->icon().pixmap(QSize(16, 20)).toImage().convertToFormat(QImage::Format_ARGB32);
    // The separator is action 1, so "b" is action 2 and yet gets image 1.
    EXPECT_EQ(onB, second);
    EXPECT_EQ(bar.iconSize(), QSize(16, 20));
}

TEST_F(ToolBar, AWidthThatDoesNotDivideDropsTheRestAndAMissingBitmapStopsAtOnce)
{
    CTrueColorToolBar bar;
    // 50 pixels hold three slots of 16; the 2 pixels left over make no image.
    ASSERT_TRUE(bar.SetImageList(CTrueColorToolBar::TB_SETIMAGELIST, 77, 16));
    EXPECT_EQ(bar.ImageList(CTrueColorToolBar::TB_SETIMAGELIST).size(), 3u);
    CTrueColorToolBar missing;
    // The normal picture is loaded first. Its failure ends the call before the hot and disabled
    // ones, although 254 and 253 both exist.
    EXPECT_FALSE(missing.LoadImages(16, 4242, 254, 253));
    EXPECT_TRUE(missing.ImageList(CTrueColorToolBar::TB_SETHOTIMAGELIST).empty());
    EXPECT_TRUE(missing.ImageList(CTrueColorToolBar::TB_SETDISABLEDIMAGELIST).empty());
}

TEST_F(ToolBar, DropDownButtonsOpenTheirMenuForTheirOwner)
{
    RecordingOwner owner;
    CTrueColorToolBar bar;
    bar.addAction(QStringLiteral("plain"))->setData(10);
    bar.addAction(QStringLiteral("menu"))->setData(11);
    EXPECT_EQ(bar.AddDropDown(owner.Target(), 11, 900), 0);
    auto* plain = qobject_cast<QToolButton*>(bar.widgetForAction(bar.actions()[0]));
    auto* menu = qobject_cast<QToolButton*>(bar.widgetForAction(bar.actions()[1]));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(plain->menu(), nullptr);
    ASSERT_NE(menu->menu(), nullptr);
    EXPECT_EQ(menu->popupMode(), QToolButton::MenuButtonPopup);
    ASSERT_EQ(menu->menu()->actions().size(), 2);
    // The owner hears the number of the chosen menu item (502) in wParam, not the number of the
    // button (11).
    menu->menu()->actions()[1]->trigger();
    ASSERT_EQ(owner.Numbers(), (std::vector<uint32_t>{0x0111}));
    EXPECT_EQ(owner.Messages()[0].wParam, 502u);
    EXPECT_EQ(bar.DropDownButtons().size(), 1u);
}

namespace {

struct Combo {
    CXTFlatComboBox box;
    Combo()
    {
        box.addItems({QStringLiteral("CAN"), QStringLiteral("PEK"), QStringLiteral("PVG")});
        // Adding items to an empty combo box selects the first one, so the selection and the edit
        // text are cleared to let typing start from nothing.
        box.setCurrentIndex(-1);
        box.lineEdit()->clear();
        box.SetAutoComplete(true);
        box.show();
        box.lineEdit()->setFocus();
    }
};

} // namespace

TEST(FlatCombo, TypingCompletesFromTheListWithTheTailSelected)
{
    Combo c;
    // Qt gives an editable combo box a completer of its own; it has to be gone, or it would
    // compete with the type-ahead tested here.
    EXPECT_EQ(c.box.completer(), nullptr);
    // After "p" the first match is PEK with "EK" selected; "e" types over that selection and
    // completes again. The result takes the item's capitals, and the selection starts after the 2
    // typed characters.
    Type(c.box.lineEdit(), "pe");
    EXPECT_EQ(c.box.currentText(), "PEK");
    EXPECT_EQ(c.box.lineEdit()->selectedText(), "K");
    EXPECT_EQ(c.box.lineEdit()->selectionStart(), 2);
    // Held Backspace deletes without completing again.
    Key(c.box.lineEdit(), Qt::Key_Backspace);
    // The first Backspace removed the selected "K" and left "PE"; this repeat removes the "E". The
    // deleting state lasts until the key is released.
    Key(c.box.lineEdit(), Qt::Key_Backspace, {}, true);
    EXPECT_TRUE(c.box.IsDeleting());
    EXPECT_EQ(c.box.lineEdit()->text(), "P");
    KeyRelease(c.box.lineEdit(), Qt::Key_Backspace);
    EXPECT_FALSE(c.box.IsDeleting());
    // Text no item begins with stays as typed.
    Type(c.box.lineEdit(), "x");
    EXPECT_EQ(c.box.lineEdit()->text(), "Px");
    EXPECT_EQ(c.box.lineEdit()->cursorPosition(), 2);
    EXPECT_FALSE(c.box.lineEdit()->hasSelectedText());
}

TEST(FlatCombo, WithoutTypeAheadNothingCompletes)
{
    Combo c;
    c.box.SetAutoComplete(false);
    Type(c.box.lineEdit(), "pe");
    EXPECT_EQ(c.box.lineEdit()->text(), "pe");
}

TEST(FlatCombo, DisabledFrameIsFlatInTheHighlightColour)
{
    CXTFlatComboBox box;
    box.resize(120, 24);
    const QRgb highlight = box.HighlightColor().rgb();
    const QRgb face = box.FaceColor().rgb();
    // With equal colours the pixel checks below could not tell a highlighted edge from a plain
    // one.
    ASSERT_NE(highlight, face);
    const QImage enabled = box.grab().toImage();
    // The raised button's frame: the button area's left edge, one in, one right.
    const int raisedLeft = 120 - 2 - box.ThumbWidth() + 2;
    // Enabled: the outer frame shadow at the top left, the raised button's highlight.
    EXPECT_EQ(enabled.pixel(0, 10), box.ShadowColor().rgb());
    EXPECT_EQ(enabled.pixel(1, 10), face);
    // The two 2s cancel out, so raisedLeft is 120 less the thumb width: a thumb of 16 would put
    // the edge at x 104.
    EXPECT_EQ(enabled.pixel(raisedLeft, 10), highlight);
    box.setEnabled(false);
    const QImage disabled = box.grab().toImage();
    EXPECT_EQ(disabled.pixel(1, 10), highlight);
    EXPECT_EQ(disabled.pixel(60, 1), highlight);
    // The highlight has moved to the ring just inside the border, and the button no longer has a
    // raised edge of its own.
    EXPECT_NE(disabled.pixel(raisedLeft, 10), highlight);
}
