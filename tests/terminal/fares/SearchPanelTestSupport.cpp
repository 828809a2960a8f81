/*
 * Gives a search panel test its surroundings: a program folder holding the two fixture lists, and
 * a message target that keeps what it is sent. The folder is chosen before the copies are made,
 * and the language is set last.
 */
#include "SearchPanelTestSupport.h"

#include "platform/Text.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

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
    farestest::UseLanguage(english);
}

std::string Utf8(const std::string& gbk) { return platform::GbkToUtf8(gbk); }

RecordingNotify::RecordingNotify() : m_dispatcher(std::make_unique<platform::QtDispatcher>())
{
    m_target = platform::RegisterTarget(
        "SearchTestNotify",
        [this](uint32_t message, platform::WParam wParam, platform::LParam) -> platform::LResult {
            // wParam holds the address of the sender's string, so the text is copied while the
            // message is handled. A zero wParam is recorded as an empty text.
            m_queries.push_back({message, wParam ? *reinterpret_cast<const std::string*>(wParam) : std::string()});
            return 0;
        },
        *m_dispatcher);
}

// The handler writes to m_queries through `this`, so the target goes before the members are
// destroyed.
RecordingNotify::~RecordingNotify() { platform::UnregisterTarget(m_target); }

} // namespace searchtest
