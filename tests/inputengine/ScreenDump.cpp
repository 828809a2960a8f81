/*
 * Turns a screen set into text that tests can compare as one string, and plays scripted keys into
 * the engine to bring a set into a wanted state. A test makes a holder, lets RunKeys change its
 * set through ApplyKeyEvent, and reads the outcome with ToString, which changes nothing. Rows,
 * columns and the cursor count from 0, and cells lie row after row.
 */
#include "ScreenDump.h"

#include "platform/Text.h"
#include "support/TestSupport.h"

#include <cstdio>
#include <memory>

namespace enginetest {

using namespace inputengine;

std::string ToString(const ScreenSet& set)
{
    // A row counts as used when a cell has a non-blank byte, an attribute or a flag, so blanks
    // with attributes still print. With no used row this stays -1 and only the cursor line comes
    // out.
    int lastRow = -1;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            const int i = r * kColumns + c;
            if (set.text.cells[i] != ' ' || set.attributes.cells[i] || set.state.cellFlags[i])
                lastRow = r;
        }
    std::string out;
    char head[8];
    for (int r = 0; r <= lastRow; ++r) {
        std::string_view row(set.text.cells + r * kColumns, kColumns);
        // Trimming cannot split a GBK pair, because a trail byte is never 0x20.
        while (!row.empty() && row.back() == ' ')
            row.remove_suffix(1);
        std::snprintf(head, sizeof head, "%02d|", r);
        out += head;
        for (size_t i = 0; i < row.size(); ++i) {
            const auto b = static_cast<unsigned char>(row[i]);
            if (b == kStartOfEntryMark)
                out += "<SOE>";
            else if (b == kTabStopMark)
                out += "<TAB>";
            else if (b == kHighlightStart)
                out += "<HL>";
            else if (b == kHighlightEnd)
                out += "</HL>";
            else if (b >= 0x20 && b < 0x7F)
                out += char(b);
            else if (i + 1 < row.size() && platform::IsGbkLeadByte(b) &&
                     platform::IsGbkTrailByte(static_cast<unsigned char>(row[i + 1]))) {
                // Both bytes must lie inside the trimmed row: B0 A1 prints as one character, but a
                // B0 with nothing after it prints as <B0>.
                out += platform::GbkToUtf8(row.substr(i, 2));
                ++i;
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "<%02X>", b);
                out += hex;
            }
        }
        out += "\n";
        std::string marks;
        // One letter stands for one cell, not for one printed character: <SOE> above is five
        // characters wide but takes one column here. Protected wins over highlight, and highlight
        // over full-screen.
        for (int c = 0; c < kColumns; ++c) {
            const int i = r * kColumns + c;
            const uint16_t a = set.attributes.cells[i];
            if (set.state.cellFlags[i] & kCellProtected)
                marks += 'p';
            else if (a & kAttrHighlight)
                marks += 'h';
            else if (a & kAttrFullScreen)
                marks += 'f';
            else
                marks += ' ';
        }
        while (!marks.empty() && marks.back() == ' ')
            marks.pop_back();
        if (!marks.empty()) {
            std::snprintf(head, sizeof head, "%02d^", r);
            out += head + marks + "\n";
        }
    }
    char tail[64];
    std::snprintf(tail, sizeof tail, "cursor %d,%d %s lock %u", set.state.cursor / kColumns,
                  set.state.cursor % kColumns, set.state.insertMode ? "insert" : "overwrite",
                  set.state.lockReasons);
    return out + tail;
}

int RunKeys(ScreenSet& set, std::string_view script, TransmitFrame* frame,
            const EngineTables& tables)
{
    // An empty script sends no event and returns this 1.
    int result = 1;
    auto key = std::make_unique<KeyEvent>();
    size_t i = 0;
    while (i < script.size()) {
        *key = KeyEvent{};
        if (script[i] == '{') {
            const size_t close = script.find('}', i);
            key->action = std::stoi(std::string(script.substr(i + 1, close - i - 1)));
            i = close + 1;
        } else {
            // Typed text and bracketed bytes gather in one buffer, so AV[B0 A1] is a single event
            // of four bytes.
            std::string gbk;
            while (i < script.size() && script[i] != '{') {
                if (script[i] == '[') {
                    const size_t close = script.find(']', i);
                    gbk += testsupport::Hex(script.substr(i + 1, close - i - 1));
                    i = close + 1;
                    continue;
                }
                size_t end = script.find_first_of("{[", i);
                if (end == std::string_view::npos)
                    end = script.size();
                gbk += platform::Utf8ToGbk(script.substr(i, end - i));
                i = end;
            }
            key->action = kActionText;
            // The copy below adds no terminator, so the length marks the end of the text.
            key->length = int32_t(gbk.size());
            gbk.copy(key->text, sizeof key->text);
        }
        result = ApplyKeyEvent(set, *key, frame, tables);
    }
    return result;
}

ScreenSetHolder::ScreenSetHolder() : set(new ScreenSet)
{
    ResetScreenSet(*set);
}

ScreenSetHolder::~ScreenSetHolder()
{
    delete set;
}

} // namespace enginetest
