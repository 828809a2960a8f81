// The two language modules side by side: the same ids, the frame's resources, pictures Qt reads.
#include "support/TestSupport.h"

#include "platform/Resources.h"
#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QMenuBar>
#include <QPixmap>
#include <QToolBar>
#include <gtest/gtest.h>

#include <set>

namespace {

struct ModuleCase {
    const char* name;
    const char* digit;   // string 47: the host's language digit
    const char* firstRun;  // the start of string 34
    const char* pageUp;    // strings 255 and 256: the page buttons of availability replies
    const char* pageDown;
};

class LanguageModule : public testing::TestWithParam<ModuleCase> {
protected:
    void TearDown() override { platform::UnloadLanguageModule(); }
};

TEST_P(LanguageModule, FrameResourcesAndFixedTexts)
{
    ASSERT_TRUE(platform::LoadLanguageModule(GetParam().name)) << platform::LanguageModuleError();
    EXPECT_EQ(platform::LoadString(0xE000), "Kavlo 3");
    EXPECT_EQ(platform::LoadString(47), GetParam().digit);
    EXPECT_EQ(platform::LoadString(48), "prt.sav");
    EXPECT_TRUE(platform::GbkToQString(platform::LoadString(34)).startsWith(QString::fromUtf8(GetParam().firstRun)));
    EXPECT_EQ(platform::GbkToQString(platform::LoadString(255)), QString::fromUtf8(GetParam().pageUp));
    EXPECT_EQ(platform::GbkToQString(platform::LoadString(256)), QString::fromUtf8(GetParam().pageDown));
    // Texts the panes and logs pad keep their blanks.
    EXPECT_EQ(platform::LoadString(11).back(), ' ');
    bool found = false;
    EXPECT_EQ(platform::LoadString(41502, &found), "");
    EXPECT_TRUE(found);

    QMenuBar bar;
    ASSERT_TRUE(platform::BuildMenuBar(bar, 128, {}));
    EXPECT_NE(platform::FindCommandAction(&bar, 32858), nullptr);
    EXPECT_NE(platform::FindCommandAction(&bar, 57664), nullptr);
    QToolBar toolBar;
    ASSERT_TRUE(platform::BuildToolBar(toolBar, 128, 254, {}));
    for (uint32_t command : {32903u, 32904u, 32905u}) {
        QAction* action = platform::FindCommandAction(&toolBar, command);
        ASSERT_NE(action, nullptr) << command;
        EXPECT_FALSE(action->icon().isNull()) << command;
    }

    struct Picture { uint32_t id; QSize size; };
    for (Picture picture : {Picture{128, {32, 32}}, Picture{132, {480, 300}}, Picture{363, {16, 16}},
                            Picture{254, {464, 20}}, Picture{253, {464, 20}}, Picture{323, {24, 24}},
                            Picture{324, {24, 24}}}) {
        EXPECT_EQ(platform::LoadPixmap(picture.id).size(), picture.size) << picture.id;
    }
    // The toolbar strips are 24-bit BMPs; the disabled one differs from the normal one.
    for (uint32_t strip : {254u, 253u}) {
        const std::string bytes = platform::LoadPicture(strip).value_or("");
        ASSERT_GT(bytes.size(), 30u) << strip;
        EXPECT_EQ(bytes.substr(0, 2), "BM") << strip;
        EXPECT_EQ(static_cast<unsigned char>(bytes[28]), 24u) << strip;
    }
    EXPECT_NE(platform::LoadPixmap(254).toImage(), platform::LoadPixmap(253).toImage());
    // The dialog templates of the window chrome and the price grid's dialog.
    struct Dialog { uint32_t id; int cx, cy; size_t controls; };
    for (Dialog d : {Dialog{271, 135, 44, 3}, Dialog{298, 8, 280, 0}, Dialog{326, 226, 183, 0},
                     Dialog{338, 317, 18, 1}, Dialog{303, 264, 236, 0}, Dialog{133, 200, 136, 8},
                     Dialog{287, 400, 300, 1}, Dialog{12000, 186, 58, 3}, Dialog{147, 160, 62, 2}}) {
        const std::optional<platform::DialogTemplate> dialog = platform::LoadDialogTemplate(d.id);
        ASSERT_TRUE(dialog) << d.id;
        EXPECT_EQ(dialog->cx, d.cx) << d.id;
        EXPECT_EQ(dialog->cy, d.cy) << d.id;
        EXPECT_EQ(dialog->controls.size(), d.controls) << d.id;
    }
    EXPECT_EQ(platform::LoadDialogTemplate(338)->controls[0].id, 1091u);
    EXPECT_EQ(platform::LoadDialogTemplate(271)->fontFace, platform::Utf8ToGbk("宋体"));
    EXPECT_EQ(platform::LoadDialogTemplate(303)->pointSize, 8);
    // The sign-in dialogs' controls that their code looks up.
    struct Control { uint32_t dialog, id; const char* className; };
    for (Control c : {Control{133, 1000, "EDIT"}, Control{133, 1001, "EDIT"}, Control{133, 1006, "BUTTON"},
                      Control{133, 1, "BUTTON"}, Control{133, 1007, "BUTTON"}, Control{133, 1032, "STATIC"},
                      Control{287, 1045, "BrowserView"}, Control{12000, 12000, "msctls_progress32"},
                      Control{12000, 2, "BUTTON"}, Control{147, 1, "BUTTON"}}) {
        const std::optional<platform::DialogTemplate> dialog = platform::LoadDialogTemplate(c.dialog);
        ASSERT_TRUE(dialog) << c.dialog;
        bool found = false;
        for (const platform::DialogControl& control : dialog->controls) {
            found = found || (control.id == c.id && control.className == c.className);
        }
        EXPECT_TRUE(found) << c.dialog << " lacks " << c.className << " " << c.id;
    }
    EXPECT_EQ(platform::LoadDialogTemplate(1001001), std::nullopt);
    EXPECT_TRUE(platform::LoadDialogTemplate(133)->controls[4].style & platform::ES_PASSWORD);
}

INSTANTIATE_TEST_SUITE_P(Outside, LanguageModule,
    testing::Values(ModuleCase{"KavloCn", "1", "这是该Windows用户第一次使用Kavlo3", "【前一页】", "【后一页】"},
                    ModuleCase{"KavloEn", "2", "This is the first time for this Windows user", "[Page up]",
                               "[Page down]"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every id of one table is in the other, so no box is empty in one language only.
TEST(LanguageModules, SameStringIds)
{
    const std::vector<uint32_t> ids = {4, 5, 6, 11, 12, 16, 17, 21, 22, 24, 25, 29, 34, 40, 41, 44, 46, 47, 48,
                                       52, 53, 54, 56, 100, 101, 102, 104, 105, 106, 107, 108, 109, 110, 111, 112,
                                       113, 114, 115, 116, 117, 142, 143, 144, 196, 197, 198, 228,
                                       41486, 41487, 41488, 41489, 41490, 41494, 41495, 59150, 59152, 59153,
                                       59154, 59155,
                                       255, 256, 294, 334, 335, 336,
                                       409, 415, 420, 422, 447, 448, 449, 703, 713, 715, 717, 718, 32820, 32821,
                                       32829, 32830, 32831, 32832, 32833, 41446, 41477, 41478, 41479, 41480,
                                       41484, 41485, 41491, 41492, 41496, 41498, 41499, 41500, 41501, 41502,
                                       41503, 41504, 41508, 57654, 59156, 61446, 61447, 61448, 0xE000};
    for (const char* module : {"KavloCn", "KavloEn"}) {
        ASSERT_TRUE(platform::LoadLanguageModule(module));
        for (uint32_t id : ids) {
            bool found = false;
            platform::LoadString(id, &found);
            EXPECT_TRUE(found) << module << " lacks " << id;
        }
    }
    // The link's own texts: string 104 is the host-link text (the program quote is 116's
    // alone), with its leading mark in the English box; 106 keeps its line break.
    EXPECT_EQ(platform::LoadString(104), "\"Kavlo Server is not connected with host!");
    EXPECT_EQ(platform::LoadString(106),
              "The connection with Kavlo Server has been broken!\nYour configuration is used by others!");
    ASSERT_TRUE(platform::LoadLanguageModule("KavloCn"));
    EXPECT_EQ(platform::GbkToQString(platform::LoadString(104)),
              QString::fromUtf8("通信服务器与主机未连接， 请与网控中心联系！"));
    EXPECT_EQ(platform::LoadString(116), "error:(!m_bConnect)|| (RecNbr<=0) || (RecNbr==SOCKET_ERROR) !");
    platform::UnloadLanguageModule();
}

} // namespace
