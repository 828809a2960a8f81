// The two language modules side by side: the same ids, the frame's resources, pictures Qt reads.
#include "support/TestSupport.h"

#include "platform/Resources.h"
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
    for (Picture picture : {Picture{128, {32, 32}}, Picture{132, {480, 300}}, Picture{363, {16, 16}}}) {
        EXPECT_EQ(platform::LoadPixmap(picture.id).size(), picture.size) << picture.id;
    }
    EXPECT_EQ(platform::LoadPixmap(254).height(), 15);
    EXPECT_EQ(platform::LoadPixmap(253).width(), platform::LoadPixmap(254).width());
}

INSTANTIATE_TEST_SUITE_P(Outside, LanguageModule,
    testing::Values(ModuleCase{"KavloCn", "1", "这是该Windows用户第一次使用Kavlo3", "【前一页】", "【后一页】"},
                    ModuleCase{"KavloEn", "2", "This is the first time for this Windows user", "[Page up]",
                               "[Page down]"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every id of one table is in the other, so no box is empty in one language only.
TEST(LanguageModules, SameStringIds)
{
    const std::vector<uint32_t> ids = {4, 5, 6, 11, 12, 21, 22, 24, 25, 29, 34, 40, 41, 44, 46, 47, 48, 52, 53, 54,
                                       100, 101, 102, 104, 116, 142, 143, 144, 196, 197, 198, 228, 255, 256, 334, 335, 336,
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
    // The English box of a program quote stays the quote with its leading mark.
    EXPECT_EQ(platform::LoadString(104).front(), '"');
    platform::UnloadLanguageModule();
}

} // namespace
