#pragma once
// What the reply-colouring tests share: a context over the real airport list of a fixture
// "airports.txt" (NRT lies in Japan), the three string tables, a recording ticket list, and
// expected objects written as the lines that TdeReadBack renders.

#include "terminal/colorscreen/core/ReplyColoring.h"

#include "platform/Text.h"
#include "support/TestSupport.h"
#include "TdeReadBack.h"
#include "terminal/common/AirportList.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace colorscreen {

inline const std::string kColouringFolder = std::string(KAVLO_SOURCE_DIR) + "/tests/peers/tde/colouring";

enum class TestLanguage { kSimplified, kEnglish, kTraditional };

using StringTable = std::map<unsigned, std::string>;

// UTF-8 here, GBK in the table.
inline StringTable GbkTable(std::initializer_list<std::pair<const unsigned, std::string>> utf8)
{
    StringTable table;
    for (const auto& [id, text] : utf8) {
        table[id] = platform::Utf8ToGbk(text);
    }
    return table;
}

inline StringTable TableOf(TestLanguage language)
{
    switch (language) {
    case TestLanguage::kSimplified:
        return GbkTable({{262, "【获取运价】"}, {263, "【获取最低价】"}, {264, "中国"}, {265, "订座"},
                         {266, "退改规则"}, {267, "航班组合"}, {268, "首页"}, {269, "末页"}, {270, "指定页"},
                         {271, "上一页"}, {272, "下一页"}, {308, "返回"}, {61454, "【替换原舱】"},
                         {61456, "【放弃新舱】"}});
    case TestLanguage::kEnglish:
        return GbkTable({{262, "[Obtain price]"}, {263, "[Obtain lowest price]"}, {264, "China"}, {265, "Book"},
                         {266, "Refund and rescheduled rules"}, {271, "Page up"}, {272, "Page down"},
                         {61454, "[Replace cabin]"}, {61456, "[Abandon cabin]"}});
    case TestLanguage::kTraditional:
        return GbkTable({{262, "【獲取運價】"}, {263, "【獲取最低價】"}, {264, "中國"}, {271, "上一頁"},
                         {272, "下一頁"}, {308, "返回"}, {337, "上一頁"}, {338, "下一頁"},
                         {61454, "【替換原艙】"}, {61456, "【放棄新艙】"}});
    }
    return {};
}

// Records what the renderers do to the ticket list: "clear" and each number added.
class TestContext : public IReplyColoringContext {
public:
    explicit TestContext(TestLanguage language = TestLanguage::kSimplified) { SetLanguage(language); }

    void SetLanguage(TestLanguage language)
    {
        m_table = TableOf(language);
        m_curLang = language == TestLanguage::kEnglish ? kCurLangEnglish : 0;
    }
    // The frame's kind-1 list, read from the fixture folder when first asked.
    void UseAirports()
    {
        const std::string folder = testsupport::UseTempProgramFolder();
        testsupport::WriteFile(folder + "/airports.txt", testsupport::ReadFile(kColouringFolder + "/airports.txt"));
        ResetAirportListsForTests();
        m_airports = std::make_unique<CAirportList>(kAirportListAirports);
    }

    std::string adultCount = "1";
    std::vector<std::string> ticketEvents;
    StringTable& Table() { return m_table; }

    std::string GetAdultCountText() const override { return adultCount; }
    void ClearTicketNumbers() override { ticketEvents.push_back("clear"); }
    void AddTicketNumber(const std::string& ticket) override { ticketEvents.push_back(ticket); }
    const TAirportInfo* FindAirportByCode(std::string_view code) const override
    {
        return m_airports ? m_airports->FindByCode(code) : nullptr;
    }
    int CurLang() const override { return m_curLang; }
    std::string LoadString(unsigned id) const override
    {
        const auto found = m_table.find(id);
        return found == m_table.end() ? std::string() : found->second;
    }

private:
    StringTable m_table;
    int m_curLang = 0;
    std::unique_ptr<CAirportList> m_airports;
};

// The reply fixture as its GBK bytes.
inline std::string ReplyFixture(const std::string& name) { return testsupport::ReadFile(kColouringFolder + "/" + name); }

// Expected object lines, in UTF-8 (turned into GBK and rendered as TdeReadBack does).
inline std::string ObjectLine(int row, int col, const char* color, const std::string& text, const char* click)
{
    std::string line = "Object Row=" + std::to_string(row) + " Col=" + std::to_string(col) + " Color=" + color +
                       " Selectable=1 | Text \"" + tdereadback::Visible(platform::Utf8ToGbk(text)) + "\"";
    if (click) {
        line += std::string(" | Click \"") + tdereadback::Visible(platform::Utf8ToGbk(click)) + "\"";
    }
    return line;
}
inline std::string Txt(int row, int col, const std::string& text) { return ObjectLine(row, col, "0x00FF00", text, nullptr); }
inline std::string Lnk(int row, int col, const std::string& text, const char* click)
{
    return ObjectLine(row, col, "0x0000FF", text, click);
}
inline std::string Grey(int row, int col, const std::string& text) { return ObjectLine(row, col, "0xC4C4C4", text, nullptr); }
inline std::string Red(int row, int col, const std::string& text, const char* click)
{
    return ObjectLine(row, col, "0xB9021C", text, click);
}

// The whole read-back of a data message holding these objects.
inline std::string DataMessage(const std::vector<std::string>& objects)
{
    std::string out = "TDE Direction=In Type=Data xml:space=preserve\nXMLData\n";
    for (const std::string& object : objects) {
        out += object + "\n";
    }
    return out;
}

// The simplified Chinese page row.
inline std::vector<std::string> PageRow(int row)
{
    return {Lnk(row, 60, "[上一页]", "PgStruct:pb"), Lnk(row, 70, "[下一页]", "PgStruct:pn"), Lnk(row, 79, " ", " ")};
}

inline std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

} // namespace colorscreen
