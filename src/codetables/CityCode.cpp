#include "codetables/CityCode.h"

#include "codetables/CodeTables.h"

#include "platform/Locale.h"
#include "platform/Notice.h"
#include "platform/Paths.h"
#include "platform/Registry.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace kavloglyph {
namespace {

constexpr int kLineCount = kRecordCount - 1;
// The index holds 26 letters and the end mark; the mark of a last letter Z lies over the
// first two bytes of record 0.
constexpr int kIndexEntries = kLetterCount + 1;

const char kInstallKey[] = "SOFTWARE\\Brimquell\\Kavlo3\\PWD";
const size_t kMaxPathValue = 255;

// Strings 115 and 116 of the library, GBK.
const char kCannotQueryValue[] =   // 无法查询相关注册表信息！
    "\xCE\xDE\xB7\xA8\xB2\xE9\xD1\xAF\xCF\xE0\xB9\xD8\xD7\xA2\xB2\xE1\xB1\xED\xD0\xC5\xCF\xA2\xA3\xA1";
const char kCannotOpenKey[] =      // 无法打开相关的键！
    "\xCE\xDE\xB7\xA8\xB4\xF2\xBF\xAA\xCF\xE0\xB9\xD8\xB5\xC4\xBC\xFC\xA3\xA1";

void WriteIndexEntry(CityCodeBlock& block, int entry, int value)
{
    auto* bytes = reinterpret_cast<unsigned char*>(&block);
    bytes[2 * entry] = static_cast<unsigned char>(value & 0xFF);
    bytes[2 * entry + 1] = static_cast<unsigned char>(value >> 8);
}

// The name (from byte 4 up to its NUL) to Big5 in place, pair by pair: a byte with its high
// bit set and the byte after it form one code; other bytes stay.
void NameToBig5(char* record)
{
    auto* name = reinterpret_cast<unsigned char*>(record + kNameStart);
    const size_t length = std::strlen(reinterpret_cast<char*>(name));
    for (size_t i = 0; i < length; ++i) {
        if (name[i] < 0x80 || i + 1 >= length)
            continue;
        const uint16_t code = static_cast<uint16_t>(name[i] << 8 | name[i + 1]);
        const auto index = GbCodeIndex(code);
        const uint16_t big5 = index ? kGbToBig5Table[*index] : code;
        name[i] = static_cast<unsigned char>(big5 >> 8);
        name[i + 1] = static_cast<unsigned char>(big5 & 0xFF);
        ++i;
    }
}

// One line into a record: the bytes after the first space up to "(" are the name, the bytes
// inside the parentheses the code, and a space follows the code. Returns false at the end of
// the input.
template <typename NextByte>
bool ReadLine(NextByte& next, char* record, bool toBig5)
{
    bool afterSpace = false;
    bool inParentheses = false;
    bool closed = false;
    int pos = kNameStart;
    for (;;) {
        const int c = next();
        if (c == EOF)
            return false;
        const char b = static_cast<char>(c);
        if (closed) {
            // Nothing after the code is stored but the space behind it.
            record[std::min(pos, kNameEnd - 1)] = ' ';
            if (b == '\r' || b == '\n')
                return next() != EOF;
            continue;
        }
        if (b == ')') {
            inParentheses = false;
            closed = true;
        }
        if (afterSpace) {
            if (pos < kNameEnd)
                record[pos] = b;
            pos = std::min(pos + 1, kNameEnd + 1);
        } else {
            afterSpace = b == ' ';
        }
        if (inParentheses) {
            if (pos < kCodeLength)
                record[pos] = b;
            pos = std::min(pos + 1, kCodeLength);
        } else if (b == '(') {
            afterSpace = false;
            inParentheses = true;
            // Over the "(" just stored, or at the cap when the name was cut.
            pos = std::clamp(pos - 1, 0, kNameEnd);
            record[pos] = '\0';
            if (toBig5 && pos >= kNameStart)
                NameToBig5(record);
            pos = 0;
        }
        if (closed)
            record[std::min(pos, kNameEnd - 1)] = ' ';
        if (b == '\r' || b == '\n') {
            // The line feed of CR LF (or, after a bare LF, a byte of the next line's pinyin).
            return next() != EOF;
        }
    }
}

template <typename NextByte>
void ReadRecords(NextByte next, CityCodeBlock& block, bool toBig5)
{
    std::memset(&block, 0, sizeof block);
    block.Records[0][0] = '1';   // sentinel: the first line always opens a letter
    int entries = 0;
    auto append = [&](int value) {
        if (entries < kIndexEntries)
            WriteIndexEntry(block, entries++, value);
    };
    bool more = true;
    for (int a = 1; a <= kLineCount; ++a) {
        if (more)
            more = ReadLine(next, block.Records[a], toBig5);
        const auto first = static_cast<signed char>(block.Records[a][0]);
        const auto previous = static_cast<signed char>(block.Records[a - 1][0]);
        if (first == previous)
            continue;
        if (a == 1) {
            append(1);
            continue;
        }
        for (int gap = first - previous; gap > 1 && entries < kIndexEntries; --gap)
            append(a);
        append(a);
        if (!more && first == 0)
            break;   // the end mark is in; the records after it stay empty
    }
}

} // namespace

std::string CityFilePath(const std::string& folder)
{
    return platform::JoinPath(folder, "city-pinyin.txt");
}

void ReadCityFile(std::FILE* file, CityCodeBlock& block, bool toBig5)
{
    ReadRecords([file] { return std::getc(file); }, block, toBig5);
}

void ReadCityText(const std::string& text, CityCodeBlock& block, bool toBig5)
{
    size_t pos = 0;
    ReadRecords([&] { return pos < text.size() ? static_cast<unsigned char>(text[pos++]) : EOF; },
                block, toBig5);
}

std::string GetInstallFolder(bool* found)
{
    if (found)
        *found = false;
    if (!platform::RegKeyExists(platform::Hive::CurrentUser, kInstallKey)) {
        platform::ShowNotice(kCannotOpenKey);
        return kCannotOpenKey;
    }
    auto value = platform::RegGetString(platform::Hive::CurrentUser, kInstallKey, "path");
    if (!value) {
        platform::ShowNotice(kCannotQueryValue);
        return kCannotQueryValue;
    }
    std::string folder = value->substr(0, std::min(value->find('\0'), kMaxPathValue));
    if (found)
        *found = true;
    return folder;
}

int32_t LoadCityCodes(CityCodeBlock& block)
{
    bool found = false;
    const std::string folder = GetInstallFolder(&found);
    const std::string path = CityFilePath(folder);
    if (!found) {
        // The folder text is a message: open nothing.
        platform::ShowNotice(path + " not found!");
        return 0;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    struct stat opened;
    if (file && (fstat(fileno(file), &opened) != 0 || S_ISDIR(opened.st_mode))) {
        // A folder opens but reads as nothing; that is not a city file that was read.
        std::fclose(file);
        file = nullptr;
        errno = EISDIR;
    }
    if (!file) {
        const int error = errno;
        std::string cause;
        struct stat info;
        if (error == ENOENT && stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            cause = " not found!";
        else if (error == ENOENT || error == ENOTDIR)
            cause = " has bad path!";
        else if (error == EACCES)
            cause = " acess denied!";
        else
            cause = " code=" + std::to_string(error);
        platform::ShowNotice(path + cause);
        return 0;
    }
    ReadCityFile(file, block, platform::IsTraditionalChineseSystem());
    std::fclose(file);
    return 1;
}

} // namespace kavloglyph
