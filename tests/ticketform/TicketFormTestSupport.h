#pragma once
// Ticket-form tests: a "PrintConfig.ini" whose format files are the fixtures, notices
// recorded, and a sample's grid as text rows.

#include "outside/Config/PrintConfigFile.h"
#include "platform/Notice.h"
#include "platform/Text.h"
#include "support/TestSupport.h"
#include "ticketdata/TicketSample.h"

#include <string>
#include <vector>

namespace ticketformtest {

inline std::string Fixture(const std::string& name)
{
    return testsupport::SourceDir() + "/tests/ticketform/fixtures/" + name + ".xml";
}

// Kind 2 reads `format`, kind 0 `format0` when given; airlines and cities for the look-ups.
// `extraUtf8` is appended (UTF-8, written as GBK like the rest).
inline void UseFormat(const std::string& format, const std::string& extraUtf8 = "")
{
    std::string ini = "[Printer]\nIATA=08312345\nOffice=PEK123\n"
                      "[Printer.2]\nFormatFile=" + Fixture(format) + "\n"
                      "[Airlines]\nCA=中国国际航空公司,999\nMU=东方航空,781\n"
                      "[Cities]\nPEK=北京,BEIJING\nSHA=上海,SHANGHAI\nCAN=广州,GUANGZHOU\n" + extraUtf8;
    testsupport::WriteFile(PrintConfigPath(), platform::Utf8ToGbk(ini));
}

struct Notices {
    Notices()
    {
        platform::SetNoticeSink([this](std::string_view text, std::string_view) {
            texts.push_back(platform::GbkToUtf8(text));
        });
    }
    ~Notices() { platform::SetNoticeSink({}); }
    std::vector<std::string> texts;
};

// The grid's rows (UTF-8), each cut at its trailing spaces, empty rows at the end left out.
inline std::string Rows(const char* grid, int columns, int rows)
{
    std::vector<std::string> lines;
    bool ended = false;
    for (int r = 0; r < rows && !ended; ++r) {
        std::string line;
        for (int c = 0; c < columns; ++c) {
            const char byte = grid[r * columns + c];
            if (byte == '\0') {
                ended = true;
                break;
            }
            line += byte;
        }
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(platform::GbkToUtf8(line));
    }
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

} // namespace ticketformtest
