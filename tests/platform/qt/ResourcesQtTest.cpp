#include "platform/qt/ResourcesQt.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <filesystem>

#include <QAction>
#include <QMenuBar>
#include <QToolBar>

using namespace platform;

namespace {

// The login dialog (template 100) of the test language module, loaded from a program
// folder of the test's own.
class LoginDialog : public testing::Test {
protected:
    void SetUp() override
    {
        std::string folder = testsupport::UseTempProgramFolder();
        std::filesystem::copy_file(KAVLO_TEST_LANGUAGE_MODULE, folder + "/libKavloTestLanguage.so",
                                   std::filesystem::copy_options::skip_existing);
        ASSERT_TRUE(LoadLanguageModule("KavloTestLanguage")) << LanguageModuleError();
        m_template = *LoadDialogTemplate(100);
    }
    void TearDown() override { UnloadLanguageModule(); }

    template <typename T>
    T* Item(int id)
    {
        QWidget* widget = GetDlgItem(&m_dialog, id);
        EXPECT_NE(widget, nullptr) << "no control " << id;
        return qobject_cast<T*>(widget);
    }

    DialogTemplate m_template;
    QDialog m_dialog;
};

// Base units measured the documented way, apart from the code under test.
DialogBaseUnits MeasuredBaseUnits(const QFont& font)
{
    QFontMetrics metrics(font);
    double width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {static_cast<int>(std::lround(width / 52.0)), metrics.height()};
}

TEST_F(LoginDialog, ControlsAtTheirPixelRectangles)
{
    ASSERT_TRUE(BuildDialog(m_dialog, 100));
    QFont font("DejaVu Sans", 9);
    DialogBaseUnits base = MeasuredBaseUnits(font);
    ASSERT_GT(base.x, 3);
    ASSERT_GT(base.y, 8);
    EXPECT_EQ(m_dialog.font().family(), font.family());
    EXPECT_EQ(m_dialog.font().pointSize(), 9);
    EXPECT_EQ(m_dialog.windowTitle(), QString::fromUtf8("登录"));
    EXPECT_EQ(m_dialog.size(), QSize(MulDiv(227, base.x, 4), MulDiv(146, base.y, 8)));

    for (const DialogControl& control : m_template.controls) {
        QWidget* widget = GetDlgItem(&m_dialog, static_cast<int>(control.id));
        ASSERT_NE(widget, nullptr) << control.id;
        QRect expected(MulDiv(control.x, base.x, 4), MulDiv(control.y, base.y, 8),
                       MulDiv(control.cx, base.x, 4), MulDiv(control.cy, base.y, 8));
        if (control.className == "COMBOBOX") {
            expected.setHeight(widget->sizeHint().height());
            ASSERT_LT(expected.height(), MulDiv(control.cy, base.y, 8)) << "the list part is not laid out";
        }
        EXPECT_EQ(widget->geometry(), expected) << "control " << control.id;
    }
}

TEST_F(LoginDialog, InjectedBaseUnitsByHand)
{
    BuildDialog(m_dialog, m_template, DialogBaseUnits{6, 13});
    // Edit 1001 at (50, 7, 100, 14): 50*6/4 = 75, 7*13/8 = 11.375, 100*6/4 = 150, 14*13/8 = 22.75.
    EXPECT_EQ(GetDlgItem(&m_dialog, 1001)->geometry(), QRect(75, 11, 150, 23));
    // Static 1000 at (7, 9, 40, 8): 10.5 rounds up to 11, 14.625 to 15, 60, 13.
    EXPECT_EQ(GetDlgItem(&m_dialog, 1000)->geometry(), QRect(11, 15, 60, 13));
    // 227*6/4 = 340.5, 146*13/8 = 237.25; fixed without a sizing frame.
    EXPECT_EQ(m_dialog.size(), QSize(341, 237));
    EXPECT_EQ(m_dialog.minimumSize(), m_dialog.maximumSize());
}

TEST(DialogTemplate, SizingFrameLeavesTheDialogResizable)
{
    DialogTemplate t;
    t.style = WS_THICKFRAME;
    t.cx = 100;
    t.cy = 80;
    QDialog dialog;
    BuildDialog(dialog, t, DialogBaseUnits{8, 16});
    EXPECT_EQ(dialog.size(), QSize(200, 160));
    EXPECT_NE(dialog.minimumSize(), dialog.maximumSize());
}

TEST(DialogTemplate, DatePickerShowsTodayWithADropDownCalendar)
{
    DialogTemplate t;
    t.cx = 100;
    t.cy = 40;
    t.controls.push_back(DialogControl{2004, "SysDateTimePick32", WS_VISIBLE | WS_TABSTOP, "", 4, 4, 70, 12});
    QDialog dialog;
    BuildDialog(dialog, t, DialogBaseUnits{8, 16});
    auto* picker = qobject_cast<QDateEdit*>(GetDlgItem(&dialog, 2004));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->date(), QDate::currentDate());
    EXPECT_TRUE(picker->calendarPopup());
    EXPECT_EQ(picker->geometry(), QRect(8, 8, 140, 24));
}

TEST(DialogTemplate, ProgressBarAndPictureStatics)
{
    DialogTemplate t;
    t.cx = 100;
    t.cy = 40;
    t.controls.push_back(DialogControl{12000, "msctls_progress32", WS_VISIBLE, "", 4, 20, 90, 8});
    t.controls.push_back(DialogControl{12001, "STATIC", WS_VISIBLE | SS_ICON, "&IDR_MAINFRAME", 4, 4, 10, 10});
    t.controls.push_back(DialogControl{1032, "STATIC", WS_VISIBLE | SS_BITMAP, "IDB_LOGIN", 20, 4, 60, 10});
    t.controls.push_back(DialogControl{1000, "EDIT", WS_VISIBLE | WS_TABSTOP, "", 4, 30, 40, 8});
    QDialog dialog;
    BuildDialog(dialog, t, DialogBaseUnits{8, 16});
    auto* bar = qobject_cast<QProgressBar*>(GetDlgItem(&dialog, 12000));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(bar->geometry(), QRect(8, 40, 180, 16));
    // Picture statics show no text and lend no mnemonic to the next control.
    for (int id : {12001, 1032}) {
        auto* picture = qobject_cast<QLabel*>(GetDlgItem(&dialog, id));
        ASSERT_NE(picture, nullptr) << id;
        EXPECT_TRUE(picture->text().isEmpty()) << id;
        EXPECT_EQ(picture->buddy(), nullptr) << id;
    }
}

struct ClassCase {
    const char* name;
    int id;
    const char* widgetClass;
    bool visible;
    bool enabled;
};

class TemplateControl : public LoginDialog, public testing::WithParamInterface<ClassCase> {};

TEST_P(TemplateControl, MadeAsItsClassAndStyleSay)
{
    ASSERT_TRUE(BuildDialog(m_dialog, 100));
    m_dialog.show();
    QWidget* widget = GetDlgItem(&m_dialog, GetParam().id);
    ASSERT_NE(widget, nullptr);
    EXPECT_STREQ(widget->metaObject()->className(), GetParam().widgetClass);
    EXPECT_EQ(widget->isVisible(), GetParam().visible);
    EXPECT_EQ(widget->isEnabled(), GetParam().enabled);
    EXPECT_EQ(GetDlgCtrlID(widget), GetParam().id);
}

INSTANTIATE_TEST_SUITE_P(DialogTemplate, TemplateControl,
    testing::Values(
        ClassCase{"Static", 1000, "QLabel", true, true},
        ClassCase{"Edit", 1001, "QLineEdit", true, true},
        ClassCase{"MultilineEdit", 1003, "QPlainTextEdit", true, true},
        ClassCase{"DropDownList", 1004, "QComboBox", true, true},
        ClassCase{"ListBox", 1005, "QListWidget", true, true},
        ClassCase{"GroupBox", 1006, "QGroupBox", true, true},
        ClassCase{"RadioButton", 1007, "QRadioButton", true, true},
        ClassCase{"CheckBox", 1009, "QCheckBox", true, true},
        ClassCase{"DisabledThreeState", 1010, "QCheckBox", true, false},
        ClassCase{"DefaultPushButton", 1, "QPushButton", true, true},
        ClassCase{"UnknownClassPlaceholder", 1013, "QWidget", true, true},
        ClassCase{"NotVisibleStatic", 1014, "QLabel", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoginDialog, StyleBitsReachTheWidgets)
{
    ASSERT_TRUE(BuildDialog(m_dialog, 100));
    EXPECT_EQ(Item<QLineEdit>(1001)->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(Item<QLineEdit>(1002)->echoMode(), QLineEdit::Password);
    QPlainTextEdit* memo = Item<QPlainTextEdit>(1003);
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->toPlainText(), "a\nb");
    EXPECT_FALSE(Item<QComboBox>(1004)->isEditable());
    EXPECT_TRUE(Item<QListWidget>(1005)->isSortingEnabled());
    EXPECT_EQ(Item<QGroupBox>(1006)->title(), "Mode");
    EXPECT_FALSE(Item<QCheckBox>(1009)->isTristate());
    EXPECT_TRUE(Item<QCheckBox>(1010)->isTristate());
    EXPECT_TRUE(Item<QPushButton>(1)->isDefault());
    EXPECT_FALSE(Item<QPushButton>(2)->isDefault());
    EXPECT_EQ(Item<QPushButton>(2)->text(), "Cancel");
    EXPECT_EQ(Item<QLabel>(1000)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(Item<QLabel>(1014)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

TEST_F(LoginDialog, StaticMnemonicGoesToTheNextControl)
{
    ASSERT_TRUE(BuildDialog(m_dialog, 100));
    QLabel* label = Item<QLabel>(1000);
    EXPECT_EQ(label->text(), QString::fromUtf8("用户&:"));
    EXPECT_EQ(label->buddy(), GetDlgItem(&m_dialog, 1001));
}

TEST_F(LoginDialog, RadioButtonsExclusiveWithinTheirGroup)
{
    ASSERT_TRUE(BuildDialog(m_dialog, 100));
    QRadioButton* host = Item<QRadioButton>(1007);
    QRadioButton* web = Item<QRadioButton>(1008);
    QRadioButton* one = Item<QRadioButton>(1011);
    QRadioButton* two = Item<QRadioButton>(1012);
    host->click();
    one->click();
    EXPECT_TRUE(host->isChecked()) << "another group's radio must not clear it";
    EXPECT_TRUE(one->isChecked());
    web->click();
    EXPECT_FALSE(host->isChecked());
    EXPECT_TRUE(web->isChecked());
    EXPECT_TRUE(one->isChecked());
    two->click();
    EXPECT_FALSE(one->isChecked());
}

TEST_F(LoginDialog, GetDlgItemFindsOnlyIdsOfThisDialog)
{
    ASSERT_TRUE(BuildDialog(m_dialog, 100));
    EXPECT_EQ(GetDlgItem(&m_dialog, 4242), nullptr);
    EXPECT_EQ(GetDlgItem(&m_dialog, 0), nullptr) << "a widget without an id is not id 0";
    EXPECT_EQ(GetDlgItem(nullptr, 1), nullptr);
    QDialog other;
    EXPECT_EQ(GetDlgItem(&other, 1001), nullptr);

    auto* extra = new QPushButton("Extra", &m_dialog);
    SetDlgCtrlID(extra, 3000);
    EXPECT_EQ(GetDlgItem(&m_dialog, 3000), extra);
}

TEST_F(LoginDialog, MissingTemplateLeavesTheDialogAlone)
{
    QDialog dialog;
    EXPECT_FALSE(BuildDialog(dialog, 101));
    EXPECT_TRUE(dialog.findChildren<QWidget*>().isEmpty());
    EXPECT_EQ(dialog.windowTitle(), "");
}

} // namespace

namespace {

TEST_F(LoginDialog, MenuBarActionsCarryTheirCommands)
{
    QMenuBar bar;
    std::vector<uint32_t> triggered;
    ASSERT_TRUE(BuildMenuBar(bar, 128, [&](uint32_t id) { triggered.push_back(id); }));
    QAction* recent = FindCommandAction(&bar, 57616);
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(recent->text(), "One");
    recent->trigger();
    FindCommandAction(&bar, 32858)->trigger();
    EXPECT_EQ(triggered, (std::vector<uint32_t>{57616, 32858}));
    EXPECT_EQ(FindCommandAction(&bar, 57670), nullptr);
    EXPECT_FALSE(BuildMenuBar(bar, 129, {}));
}

TEST_F(LoginDialog, ToolBarImagesCutFromTheStrip)
{
    QToolBar toolBar;
    ASSERT_TRUE(BuildToolBar(toolBar, 128, 254, {}));
    QAction* first = FindCommandAction(&toolBar, 57648);
    QAction* second = FindCommandAction(&toolBar, 57664);
    QAction* third = FindCommandAction(&toolBar, 32858);
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(first->icon().pixmap(16, 15).toImage().pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(second->icon().pixmap(16, 15).toImage().pixelColor(3, 3), QColor(Qt::blue));
    EXPECT_TRUE(third->icon().isNull());
    EXPECT_EQ(second->text(), "About");  // the tip after the prompt's "\n"
    EXPECT_EQ(toolBar.actions().size(), 4);
    EXPECT_TRUE(toolBar.actions()[1]->isSeparator());
}

TEST_F(LoginDialog, UnreadablePictureIsNull)
{
    EXPECT_FALSE(LoadPixmap(254).isNull());
    EXPECT_TRUE(LoadPixmap(300).isNull());
    EXPECT_TRUE(LoadPixmap(999).isNull());
}

} // namespace
