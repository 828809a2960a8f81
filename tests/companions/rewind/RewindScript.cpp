#include "RewindScript.h"

#include "companions/rewind/Rewind.h"
#include "companions/rewind/RewindStore.h"
#include "platform/Notice.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>

namespace rewindtest {
namespace {

using rewindlib::kColumns;
using rewindlib::kScreenBytes;

std::vector<std::string> Tokens(const std::string& call)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < call.size()) {
        if (call[i] == ' ') {
            ++i;
        } else if (call[i] == '\'') {
            std::string text;
            for (++i; i < call.size() && call[i] != '\''; ++i) {
                if (call[i] == '\\' && i + 1 < call.size()) {
                    ++i;
                    text += call[i] == 'r' ? '\r' : call[i] == 'n' ? '\n' : call[i];
                } else {
                    text += call[i];
                }
            }
            ++i;
            tokens.push_back("'" + platform::Utf8ToGbk(text));
        } else {
            size_t end = call.find(' ', i);
            end = end == std::string::npos ? call.size() : end;
            tokens.push_back(call.substr(i, end - i));
            i = end;
        }
    }
    return tokens;
}

int Number(const std::string& token)
{
    return std::stoi(token, nullptr, 0);
}

std::string Text(const std::string& token)
{
    return token.empty() || token[0] != '\'' ? std::string() : token.substr(1);
}

// Lines of 80 columns from rows split by "|"; a row "@N:text" starts at column N.
std::string Rows(const std::string& text, int count)
{
    std::string lines(static_cast<size_t>(count) * kColumns, ' ');
    std::stringstream in(text);
    std::string row;
    for (int r = 0; r < count && std::getline(in, row, '|'); ++r) {
        size_t col = 0;
        if (row.size() > 1 && row[0] == '@') {
            const size_t colon = row.find(':');
            col = std::stoul(row.substr(1, colon - 1));
            row = row.substr(colon + 1);
        }
        lines.replace(r * kColumns + col, std::min(row.size(), kColumns - col), row, 0, kColumns - col);
    }
    return lines;
}

// A row as UTF-8 without its trailing blanks; ten or more leading blanks as "@N:".
std::string Shown(const std::string& gbk)
{
    std::string row = gbk;
    row.erase(row.find_last_not_of(' ') + 1);
    const size_t start = row.find_first_not_of(' ');
    if (start != std::string::npos && start >= 10) {
        return "@" + std::to_string(start) + ":" + platform::GbkToUtf8(row.substr(start));
    }
    return platform::GbkToUtf8(row);
}

std::string Where(int where)
{
    return std::to_string(where & 0xFF) + (((where >> 8) & 0xFF) == 1 ? "i" : "");
}

std::string At(const rewindlib::Position& p)
{
    return Where(p.where) + "," + std::to_string(p.row) + "," + std::to_string(p.col);
}

class Runner {
public:
    Runner()
    {
        platform::SetNoticeSink([this](std::string_view text, std::string_view caption) {
            m_rows << "! " << platform::GbkToUtf8(caption) << ": " << platform::GbkToUtf8(text) << "\n";
        });
    }
    ~Runner() { platform::SetNoticeSink({}); }

    std::string Run(const std::vector<std::string>& calls)
    {
        for (const std::string& call : calls) {
            m_rows << "> " << call << "\n";
            std::vector<std::string> tokens = Tokens(call);
            int times = 1;
            if (tokens.at(0) == "repeat") {
                times = Number(tokens.at(1));
                tokens.erase(tokens.begin(), tokens.begin() + 2);
            }
            for (int i = 0; i < times; ++i) {
                Call(tokens, i + 1 == times);
            }
            State();
        }
        for (int key : m_keys) {
            if (rewindlib::TheRewindStore().Find(key)) {
                CloseUndo(key);
            }
        }
        EXPECT_EQ(rewindlib::TheRewindStore().Find(m_key), nullptr);
        return m_rows.str();
    }

private:
    void Call(const std::vector<std::string>& t, bool last)
    {
        const std::string& name = t.at(0);
        auto arg = [&](size_t i) { return Number(t.at(i)); };
        if (name == "init") {
            const int n = arg(4);
            std::string lines = Rows(t.size() > 5 ? Text(t[5]) : "", n);
            std::string screen = Rows(t.size() > 6 ? Text(t[6]) : "", rewindlib::kScreenRows);
            std::string attributes(kScreenBytes, '\x07');
            RewindTextBuffers state{screen.data(), attributes.data(), n > 0 ? lines.data() : nullptr, n};
            InitTextData(m_key, arg(1), arg(2), arg(3), &state);
        } else if (name == "char") {
            const unsigned char ch = t.at(4)[0] == '\'' ? static_cast<unsigned char>(t[4][1]) : arg(4);
            InputChar(m_key, arg(1), arg(2), arg(3), ch);
        } else if (name == "string") {
            InputString(m_key, arg(1), arg(2), arg(3), Text(t.at(4)).c_str());
        } else if (name == "del") {
            DeleteChar(m_key, arg(1), arg(2), arg(3), static_cast<unsigned char>(arg(4)));
        } else if (name == "range") {
            DeleteString(m_key, arg(1), arg(2), arg(3), arg(4), arg(5), arg(6));
        } else if (name == "work") {
            std::string screen = Rows(Text(t.at(4)), rewindlib::kScreenRows);
            std::string attributes(kScreenBytes, '\x1F');
            RewindTextBuffers buffers{screen.data(), attributes.data(), nullptr, 0};
            InputWork(m_key, arg(1), arg(2), arg(3), &buffers);
        } else if (name == "undo" || name == "redo") {
            RewindTextBuffers out{};
            int position[3] = {9, 9, 9};
            const int result = name == "undo" ? Undo(m_key, &out, position) : Redo(m_key, &out, position);
            if (last) {
                m_rows << "= " << result << " pos " << Where(position[0]) << "," << position[1] << ","
                       << position[2] << " out" << Blocks(out) << "\n";
            }
            CheckAndFree(out);
        } else if (name == "can") {
            const bool canUndo = CanUndo(m_key);
            const bool canRedo = CanRedo(m_key);
            m_rows << "= undo " << canUndo << " redo " << canRedo << "\n";
        } else if (name == "close") {
            CloseUndo(m_key);
        } else if (name == "newid") {
            SetNewID(arg(1), arg(2));
            m_keys.insert(arg(2));
        } else if (name == "key") {
            m_key = arg(1);
        } else {
            ADD_FAILURE() << "unknown call " << name;
        }
        m_keys.insert(m_key);
    }

    static std::string Blocks(const RewindTextBuffers& out)
    {
        std::string blocks;
        blocks += out.text ? " text" : "";
        blocks += out.attributes ? " attributes" : "";
        blocks += out.extraLines ? " lines" : "";
        return blocks.empty() ? " none" : blocks;
    }

    // What was handed out is what the library now holds.
    void CheckAndFree(RewindTextBuffers& out)
    {
        const rewindlib::RewindSession* session = rewindlib::TheRewindStore().Find(m_key);
        if (session) {
            const rewindlib::RewindSnapshot& s = session->snapshot;
            if (out.text) {
                EXPECT_EQ(std::string(out.text, kScreenBytes), s.text.value_or(""));
            }
            if (out.attributes) {
                EXPECT_EQ(std::string(out.attributes, kScreenBytes), s.attributes.value_or(""));
            }
            if (out.extraLines) {
                EXPECT_EQ(std::string(out.extraLines, out.n * kColumns), s.extraLines.value_or(""));
            }
        }
        FreeRewindBlock(out.text);
        FreeRewindBlock(out.attributes);
        FreeRewindBlock(out.extraLines);
    }

    void State()
    {
        const rewindlib::RewindSession* session = rewindlib::TheRewindStore().Find(m_key);
        if (!session) {
            m_rows << "no records\n";
            return;
        }
        const rewindlib::RewindSnapshot& s = session->snapshot;
        for (int r = 0; r < s.n; ++r) {
            m_rows << "x" << r << " |" << Shown(s.extraLines->substr(r * kColumns, kColumns)) << "|\n";
        }
        for (int r = 0; s.text && r < rewindlib::kScreenRows; ++r) {
            const std::string row = Shown(s.text->substr(r * kColumns, kColumns));
            if (!row.empty()) {
                m_rows << "t" << r << " |" << row << "|\n";
            }
        }
        const auto& edits = session->editHistory;
        const auto& units = session->unitHistory;
        m_rows << "rec " << At(edits.done.front().after) << " undo " << CanUndo(m_key) << " redo "
               << CanRedo(m_key) << " e" << edits.done.size() << "/" << edits.undone.size() << " u"
               << units.done.size() << "/" << units.undone.size() << "\n";
    }

    int m_key = 7;
    std::set<int> m_keys;
    std::ostringstream m_rows;
};

} // namespace

std::string RunScript(const std::vector<std::string>& calls)
{
    return Runner().Run(calls);
}

} // namespace rewindtest
