// The first-run wizard through its exports: the stored choice in a real hive under the
// test's own config folder, the wizard offscreen, driven by its buttons.
#include "WizardDriver.h"

#include "companions/wizard/KavloWizard.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"
#include "support/TestSupport.h"
#include "terminal/common/qt/Fonts.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QWizardPage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

using namespace wizardtest;

namespace {

constexpr auto kUser = platform::Hive::CurrentUser;
constexpr const char* kKey = "SOFTWARE\\Brimquell\\Kavlo3\\Settings\\DontshowWizard";

QCheckBox* DontShowBox(QWizard& wizard)
{
    return qobject_cast<QCheckBox*>(platform::GetDlgItem(wizard.currentPage(), 15001));
}

TEST(Wizard, AFreshUserGetsTheKeyWithZeroBesideTheSettings)
{
    ASSERT_EQ(StoredChoice(), -1);
    EXPECT_TRUE(ShouldShowWizard());
    EXPECT_EQ(StoredChoice(), 0);
    // Key names compare without case: the key lies under the settings library's key.
    EXPECT_EQ(platform::RegEnumKeys(kUser, "Software\\Brimquell\\Kavlo3\\Settings"),
              std::vector<std::string>{"DontshowWizard"});
    EXPECT_TRUE(ShouldShowWizard());
}

struct ChoiceCase {
    const char* name;
    std::function<void()> stored;
    bool show;
    long after;       // StoredChoice() afterwards
    const char* box;  // the one box expected, "" for none
};

class StoredValue : public testing::TestWithParam<ChoiceCase> {};

TEST_P(StoredValue, GivesTheAnswer)
{
    GetParam().stored();
    platform::MessageBoxScript boxes;
    EXPECT_EQ(ShouldShowWizard(), GetParam().show);
    EXPECT_EQ(StoredChoice(), GetParam().after);
    std::vector<std::string> shown;
    for (const auto& box : boxes.Shown()) {
        shown.push_back(box.caption + ": " + box.text);
    }
    EXPECT_EQ(shown, *GetParam().box ? std::vector<std::string>{GetParam().box} : std::vector<std::string>{});
    // Later tests of this process need their hive folder back.
    const std::string hiveFolder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Brimquell";
    if (std::filesystem::is_regular_file(hiveFolder)) {
        std::filesystem::remove(hiveFolder);
    }
}

INSTANTIATE_TEST_SUITE_P(Wizard, StoredValue,
    testing::Values(
        ChoiceCase{"One", [] { platform::RegSetDWord(kUser, kKey, "DontshowWizard", 1); }, false, 1, ""},
        ChoiceCase{"Seven", [] { platform::RegSetDWord(kUser, kKey, "DontshowWizard", 7); }, false, 7, ""},
        ChoiceCase{"Zero", [] { platform::RegSetDWord(kUser, kKey, "DontshowWizard", 0); }, true, 0, ""},
        ChoiceCase{"KeyWithoutValue", [] { platform::RegCreateKey(kUser, kKey); }, true, 0, ""},
        // Unreadable as a DWORD: the key goes, as the next start would find it.
        ChoiceCase{"NotADWord", [] { platform::RegSetString(kUser, kKey, "DontshowWizard", "1"); }, true, -1, ""},
        ChoiceCase{"HiveFolderBlocked",
                   [] {
                       const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Brimquell";
                       std::filesystem::remove_all(folder);
                       testsupport::WriteFile(folder, "x");
                   },
                   false, -1, "KavloWizard: RegCreateKeyEx error!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Wizard, NotADWordDeletesTheKey)
{
    platform::RegSetString(kUser, kKey, "DontshowWizard", "1");
    EXPECT_TRUE(ShouldShowWizard());
    EXPECT_FALSE(platform::RegKeyExists(kUser, kKey));
}

TEST(Wizard, TickingThenCancellingKeepsOneAndTheNextQueryGivesFalse)
{
    EXPECT_TRUE(DriveWizard([](QWizard& wizard) {
        QCheckBox* box = DontShowBox(wizard);
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->isChecked());
        EXPECT_EQ(StoredChoice(), 0);  // opening the page created the value
        box->click();
        EXPECT_EQ(StoredChoice(), 1);  // written at once
        wizard.button(QWizard::CancelButton)->click();
    }));
    EXPECT_EQ(StoredChoice(), 1);
    EXPECT_FALSE(ShouldShowWizard());
}

TEST(Wizard, OpensTickedWhenStoredAndUntickingWritesZero)
{
    platform::RegSetDWord(kUser, kKey, "DontshowWizard", 1);
    EXPECT_TRUE(DriveWizard([](QWizard& wizard) {
        QCheckBox* box = DontShowBox(wizard);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->isChecked());
        box->click();
        EXPECT_EQ(StoredChoice(), 0);
        box->click();
        EXPECT_EQ(StoredChoice(), 1);
        box->click();
        wizard.button(QWizard::CancelButton)->click();
    }));
    EXPECT_EQ(StoredChoice(), 0);
    EXPECT_TRUE(ShouldShowWizard());
}

TEST(Wizard, ButtonsByPageFromFirstToFinish)
{
    std::string rows;
    auto row = [&rows](QWizard& wizard) {
        rows += std::to_string(platform::GetDlgCtrlID(wizard.currentPage())) + " " +
                wizard.currentPage()->title().toStdString() + ": " + VisibleButtons(wizard) + "\n";
    };
    EXPECT_TRUE(DriveWizard([&](QWizard& wizard) {
        row(wizard);
        wizard.button(QWizard::NextButton)->click();
        row(wizard);
        wizard.button(QWizard::BackButton)->click();
        row(wizard);
        for (int page = 2; page <= 8; ++page) {
            wizard.button(QWizard::NextButton)->click();
            row(wizard);
        }
        wizard.button(QWizard::FinishButton)->click();
    }));
    EXPECT_EQ(rows,
              "107 Kavlo3 使用向导: Next\n"
              "108 第一步  设置系统参数: Back Next\n"
              "107 Kavlo3 使用向导: Next\n"
              "108 第一步  设置系统参数: Back Next\n"
              "109 第二步 用户名密码设定: Back Next\n"
              "110 第三步  选择服务器地址及端口: Back Next\n"
              "111 第四步  代理服务器设定: Back Next\n"
              "112 第五步  打印设定: Back Next\n"
              "113 第六步  连接: Back Next\n"
              "114 结束: Back Finish\n");
}

struct PagePictures {
    int dialogId;
    std::vector<std::pair<const char*, QSize>> pictures;  // label name or button text
};

// Every page is white and shows its pictures at their sizes; KAVLO_WIZARD_SHOTS names a
// folder to keep a screenshot of each page in.
TEST(Wizard, PagesAreWhiteAndShowTheirPictures)
{
    const std::vector<PagePictures> pages = {
        {107, {{"picture15003", {345, 349}}, {"IDB_BITMAP01", {250, 59}}}},
        {108, {{"picture15000", {631, 236}}}},
        {109, {{"picture15006", {623, 210}}}},
        {110, {{"picture15018", {413, 347}}}},
        {111, {{"picture15014", {418, 302}}}},
        {112, {{"picture15015", {380, 195}}, {"picture15017", {231, 76}}}},
        {113, {{"picture15019", {302, 135}}, {"picture15021", {287, 138}}}},
        {114, {{"IDB_BITMAP7", {617, 200}}}},
    };
    // The faces as the terminal maps them before it shows the wizard.
    InstallChineseFaceSubstitutes();
    const char* shots = std::getenv("KAVLO_WIZARD_SHOTS");
    EXPECT_TRUE(DriveWizard([&](QWizard& wizard) {
        for (const PagePictures& expected : pages) {
            QWizardPage* page = wizard.currentPage();
            SCOPED_TRACE(expected.dialogId);
            EXPECT_EQ(platform::GetDlgCtrlID(page), expected.dialogId);
            for (const auto& [name, size] : expected.pictures) {
                auto* picture = page->findChild<QWidget*>(QLatin1String(name));
                ASSERT_NE(picture, nullptr) << name;
                EXPECT_TRUE(picture->isVisible()) << name;
                const QPixmap pixmap = qobject_cast<QLabel*>(picture)
                                           ? qobject_cast<QLabel*>(picture)->pixmap()
                                           : qobject_cast<QAbstractButton*>(picture)->icon().pixmap(size);
                EXPECT_EQ(pixmap.size(), size) << name;
            }
            const QImage image = wizard.grab().toImage();
            const QPoint corner = page->mapTo(&wizard, QPoint(page->width() - 3, page->height() - 3));
            EXPECT_EQ(image.pixelColor(corner), QColor(Qt::white));
            EXPECT_EQ(image.pixelColor(3, 3), QColor(Qt::white));
            if (shots) {
                image.save(QString::fromLocal8Bit(shots) + QStringLiteral("/page%1.png").arg(expected.dialogId));
            }
            if (expected.dialogId != 114) {
                wizard.button(QWizard::NextButton)->click();
            }
        }
        wizard.button(QWizard::FinishButton)->click();
    }));
}

struct ContactCase {
    const char* name;
    const char* file;  // UTF-8, written as GBK; null for none
    const char* ending;
};

class LastPage : public testing::TestWithParam<ContactCase> {};

TEST_P(LastPage, TextEndsWithTheContactLines)
{
    const std::string folder = testsupport::UseTempProgramFolder();
    if (GetParam().file) {
        testsupport::WriteFile(folder + "/wizard-contacts.txt", platform::Utf8ToGbk(GetParam().file));
    }
    std::string text;
    EXPECT_TRUE(DriveWizard([&](QWizard& wizard) {
        QWizardPage* last = wizard.page(7);
        for (QLabel* label : last->findChildren<QLabel*>()) {
            if (label->text().startsWith(QStringLiteral("谢谢"))) {
                text = label->text().toStdString();
            }
        }
        wizard.button(QWizard::CancelButton)->click();
    }));
    const std::string ending = GetParam().ending;
    ASSERT_GE(text.size(), ending.size());
    EXPECT_EQ(text.substr(text.size() - ending.size()), ending);
}

INSTANTIATE_TEST_SUITE_P(Wizard, LastPage,
    testing::Values(ContactCase{"NoFile", nullptr, "请及时联系我们。\n\n客户服务 \n"},
                    ContactCase{"GbkFile", "电话：010-12345678\n开发中心：dev@example.com",
                                "客户服务 \n电话：010-12345678\n开发中心：dev@example.com"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
