#include "SearchPanelTestSupport.h"

#include "terminal/common/InterfaceLanguage.h"

#include "platform/Resources.h"
#include "platform/Text.h"
#include "support/TestSupport.h"


#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace searchtest {

void PrepareProgramFolder(bool english)
{
    const std::string program = testsupport::UseTempProgramFolder();
    const std::string fixtures = testsupport::SourceDir() + "/tests/terminal/fares/fixtures/";
    for (const char* name : {"airports.txt", "AirLine.txt"}) {
        std::filesystem::copy_file(fixtures + name, program + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    ASSERT_TRUE(platform::LoadLanguageModule(english ? "KavloEn" : "KavloCn")) << platform::LanguageModuleError();
    SetInterfaceLanguage(english ? kLanguageEnglish : kLanguageSimplifiedChinese);
}

std::string Gbk(const char* utf8) { return platform::Utf8ToGbk(utf8); }

std::string Utf8(const std::string& gbk) { return platform::GbkToUtf8(gbk); }

RecordingNotify::RecordingNotify() : m_dispatcher(std::make_unique<platform::QtDispatcher>())
{
    m_target = platform::RegisterTarget(
        "SearchTestNotify",
        [this](uint32_t message, platform::WParam wParam, platform::LParam) -> platform::LResult {
            m_queries.push_back({message, wParam ? *reinterpret_cast<const std::string*>(wParam) : std::string()});
            return 0;
        },
        *m_dispatcher);
}

RecordingNotify::~RecordingNotify() { platform::UnregisterTarget(m_target); }

int CountNear(const QImage& image, const QRect& area, const QColor& color, int tolerance)
{
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) <= tolerance && std::abs(c.green() - color.green()) <= tolerance &&
                std::abs(c.blue() - color.blue()) <= tolerance) {
                ++count;
            }
        }
    }
    return count;
}

} // namespace searchtest
