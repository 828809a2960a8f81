#include "platform/Profile.h"

#include "platform/FileStamp.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// One line of an ini file as read. Lines are kept whole so that a write reproduces every
// line it does not change byte for byte.
struct Line {
    enum Kind { Other, Section, Entry };
    std::string text;    // without its line ending
    std::string ending;  // "\r\n", "\n" or "" (last line without one)
    Kind kind = Other;
    std::string name;    // section or key name, trimmed
    std::string value;   // Entry: the value, trimmed, quotes still on
    size_t valueBegin = 0; // Entry: where the value starts in text (after '=' and blanks)
};

struct Document {
    std::vector<Line> lines;
    std::string newline = "\r\n"; // style for lines a write adds
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Position of the first `c` in s that is a character of its own, not the trail byte of a
// GBK pair ("[", "]" and "\" can be trail bytes).
size_t FindChar(std::string_view s, char c, size_t from = 0)
{
    for (size_t i = from; i < s.size(); ++i) {
        auto b = static_cast<unsigned char>(s[i]);
        if (IsGbkLeadByte(b) && i + 1 < s.size() && IsGbkTrailByte(static_cast<unsigned char>(s[i + 1]))) {
            ++i;
            continue;
        }
        if (s[i] == c) {
            return i;
        }
    }
    return std::string_view::npos;
}

// ASCII letters compare without case; bytes of a GBK pair compare exactly (a trail byte
// may be a letter, and folding it would make two characters equal).
bool NamesEqual(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        if (IsGbkLeadByte(x) && i + 1 < a.size() && IsGbkTrailByte(static_cast<unsigned char>(a[i + 1]))) {
            if (x != y || a[i + 1] != b[i + 1]) {
                return false;
            }
            ++i;
            continue;
        }
        if (x >= 'A' && x <= 'Z') {
            x = static_cast<unsigned char>(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = static_cast<unsigned char>(y - 'A' + 'a');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

void Classify(Line& line)
{
    std::string_view text = Trim(line.text);
    if (text.empty() || text.front() == ';') {
        return;
    }
    if (text.front() == '[') {
        size_t close = FindChar(text, ']', 1);
        if (close != std::string_view::npos) {
            line.kind = Line::Section;
            line.name = std::string(Trim(text.substr(1, close - 1)));
        }
        return;
    }
    size_t eq = FindChar(line.text, '=');
    if (eq == std::string::npos) {
        return;
    }
    std::string_view key = Trim(std::string_view(line.text).substr(0, eq));
    if (key.empty()) {
        return;
    }
    line.kind = Line::Entry;
    line.name = std::string(key);
    line.value = std::string(Trim(std::string_view(line.text).substr(eq + 1)));
    size_t begin = eq + 1;
    while (begin < line.text.size() && (line.text[begin] == ' ' || line.text[begin] == '\t')) {
        ++begin;
    }
    line.valueBegin = begin;
}

Document Parse(std::string_view content)
{
    Document doc;
    bool styleKnown = false;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t nl = content.find('\n', pos);
        Line line;
        if (nl == std::string_view::npos) {
            line.text = std::string(content.substr(pos));
            pos = content.size();
        } else {
            size_t end = nl;
            if (end > pos && content[end - 1] == '\r') {
                --end;
                line.ending = "\r\n";
            } else {
                line.ending = "\n";
            }
            line.text = std::string(content.substr(pos, end - pos));
            pos = nl + 1;
            if (!styleKnown) {
                doc.newline = line.ending;
                styleKnown = true;
            }
        }
        Classify(line);
        doc.lines.push_back(std::move(line));
    }
    return doc;
}

std::string Serialise(const Document& doc)
{
    std::string out;
    for (const Line& line : doc.lines) {
        out += line.text;
        out += line.ending;
    }
    return out;
}

// Index range [begin, end) of the lines that belong to section number `header` (the
// header line itself excluded).
size_t SectionEnd(const Document& doc, size_t header)
{
    size_t i = header + 1;
    while (i < doc.lines.size() && doc.lines[i].kind != Line::Section) {
        ++i;
    }
    return i;
}

std::optional<size_t> FindSection(const Document& doc, std::string_view section)
{
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        if (doc.lines[i].kind == Line::Section && NamesEqual(doc.lines[i].name, section)) {
            return i;
        }
    }
    return std::nullopt;
}

const Line* FindEntry(const Document& doc, std::string_view section, std::string_view key)
{
    auto header = FindSection(doc, section);
    if (!header) {
        return nullptr;
    }
    size_t end = SectionEnd(doc, *header);
    for (size_t i = *header + 1; i < end; ++i) {
        if (doc.lines[i].kind == Line::Entry && NamesEqual(doc.lines[i].name, key)) {
            return &doc.lines[i];
        }
    }
    return nullptr;
}

std::string Unquote(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

std::string DefaultText(const char* defaultValue)
{
    std::string_view text = defaultValue ? defaultValue : "";
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

void AddName(std::vector<std::string>& names, const std::string& name)
{
    for (const std::string& seen : names) {
        if (NamesEqual(seen, name)) {
            return;
        }
    }
    names.push_back(name);
}

std::vector<std::string> SectionNames(const Document& doc)
{
    std::vector<std::string> names;
    for (const Line& line : doc.lines) {
        if (line.kind == Line::Section) {
            AddName(names, line.name);
        }
    }
    return names;
}

std::vector<std::string> KeyNames(const Document& doc, std::string_view section)
{
    std::vector<std::string> names;
    auto header = FindSection(doc, section);
    if (!header) {
        return names;
    }
    size_t end = SectionEnd(doc, *header);
    for (size_t i = *header + 1; i < end; ++i) {
        if (doc.lines[i].kind == Line::Entry) {
            AddName(names, doc.lines[i].name);
        }
    }
    return names;
}

// Parsed files, kept while the file on disk is the one that was parsed. Every write
// replaces the file by rename, so the inode changes with each write.
struct CachedFile {
    FileStamp stamp;
    std::shared_ptr<const Document> doc;
};

std::mutex& CacheMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, CachedFile>& Cache()
{
    static std::map<std::string, CachedFile> cache;
    return cache;
}

// The document as it is on disk now; an empty one when the file is missing or unreadable.
std::shared_ptr<const Document> Load(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::lock_guard lock(CacheMutex());
        Cache().erase(path);
        return std::make_shared<const Document>();
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        close(fd);
        return std::make_shared<const Document>();
    }
    FileStamp stamp = StampOf(st);
    {
        std::lock_guard lock(CacheMutex());
        auto it = Cache().find(path);
        if (it != Cache().end() && it->second.stamp == stamp) {
            close(fd);
            return it->second.doc;
        }
    }
    std::string content;
    content.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        content.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    auto doc = std::make_shared<const Document>(Parse(content));
    std::lock_guard lock(CacheMutex());
    Cache()[path] = CachedFile{stamp, doc};
    return doc;
}

std::string PathOf(const char* fileName)
{
    return ToLinuxPath(fileName ? fileName : "");
}

// Copies a NUL-separated list into the caller's buffer the way the callers expect: the
// whole list with its closing second NUL, or, when it does not fit, the first size-2 bytes
// followed by two NULs.
uint32_t CopyList(const std::vector<std::string>& names, char* buffer, uint32_t size)
{
    std::string list;
    for (const std::string& name : names) {
        list += name;
        list.push_back('\0');
    }
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    if (list.size() + 1 <= size) {
        std::memcpy(buffer, list.data(), list.size());
        buffer[list.size()] = '\0';
        if (list.empty()) {
            buffer[1] = '\0';
        }
        return static_cast<uint32_t>(list.size());
    }
    std::memcpy(buffer, list.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

uint32_t CopyValue(const std::string& value, char* buffer, uint32_t size)
{
    size_t n = std::min<size_t>(value.size(), size - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return static_cast<uint32_t>(n);
}

bool HasLineBreak(std::string_view s)
{
    return s.find('\n') != std::string_view::npos || s.find('\r') != std::string_view::npos;
}

// Applies one write to the document; false when nothing changed.
bool Apply(Document& doc, std::string_view section, const char* key, const char* value)
{
    auto header = FindSection(doc, section);
    if (!key) {
        bool changed = false;
        // Every copy of the section goes, with the lines under it.
        while (header) {
            size_t end = SectionEnd(doc, *header);
            doc.lines.erase(doc.lines.begin() + static_cast<long>(*header), doc.lines.begin() + static_cast<long>(end));
            changed = true;
            header = FindSection(doc, section);
        }
        return changed;
    }
    std::string_view keyName = Trim(key);
    if (!value) {
        if (!header) {
            return false;
        }
        bool changed = false;
        size_t end = SectionEnd(doc, *header);
        for (size_t i = *header + 1; i < end;) {
            if (doc.lines[i].kind == Line::Entry && NamesEqual(doc.lines[i].name, keyName)) {
                doc.lines.erase(doc.lines.begin() + static_cast<long>(i));
                --end;
                changed = true;
            } else {
                ++i;
            }
        }
        return changed;
    }
    if (!header) {
        // A last line without an ending gets one before the new section follows it.
        if (!doc.lines.empty() && doc.lines.back().ending.empty()) {
            doc.lines.back().ending = doc.newline;
        }
        Line head;
        head.text = "[" + std::string(Trim(section)) + "]";
        head.ending = doc.newline;
        Classify(head);
        doc.lines.push_back(std::move(head));
        header = doc.lines.size() - 1;
    }
    size_t end = SectionEnd(doc, *header);
    for (size_t i = *header + 1; i < end; ++i) {
        Line& line = doc.lines[i];
        if (line.kind == Line::Entry && NamesEqual(line.name, keyName)) {
            // Keep the key as it is spelled (and spaced) in the file.
            line.text = line.text.substr(0, line.valueBegin) + value;
            Classify(line);
            return true;
        }
    }
    // After the last entry of the section (right under the header if it has none), so that
    // blank lines and the comments heading the next section stay where they are.
    size_t at = *header + 1;
    for (size_t i = *header + 1; i < end; ++i) {
        if (doc.lines[i].kind == Line::Entry) {
            at = i + 1;
        }
    }
    if (at > 0 && doc.lines[at - 1].ending.empty()) {
        doc.lines[at - 1].ending = doc.newline;
    }
    Line entry;
    entry.text = std::string(keyName) + "=" + value;
    entry.ending = doc.newline;
    Classify(entry);
    doc.lines.insert(doc.lines.begin() + static_cast<long>(at), std::move(entry));
    return true;
}

// Serialises writers of one file across threads and processes.
class WriteLock {
public:
    explicit WriteLock(const std::string& path)
        : m_guard(Mutex())
    {
        m_fd = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (m_fd >= 0) {
            while (flock(m_fd, LOCK_EX) != 0) {
                if (errno != EINTR) {
                    close(m_fd);
                    m_fd = -1;
                    break;
                }
            }
        }
    }
    ~WriteLock()
    {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    bool Held() const { return m_fd >= 0; }

private:
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    std::lock_guard<std::mutex> m_guard;
    int m_fd = -1;
};

} // namespace

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                 char* buffer, uint32_t size, const char* fileName)
{
    if (!buffer || size == 0) {
        return 0;
    }
    auto doc = Load(PathOf(fileName));
    if (!section) {
        return CopyList(SectionNames(*doc), buffer, size);
    }
    if (!key) {
        return CopyList(KeyNames(*doc, Trim(section)), buffer, size);
    }
    const Line* entry = FindEntry(*doc, Trim(section), Trim(key));
    return CopyValue(entry ? Unquote(entry->value) : DefaultText(defaultValue), buffer, size);
}

uint32_t GetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                              const char* fileName)
{
    if (!section || !key) {
        return static_cast<uint32_t>(defaultValue);
    }
    auto doc = Load(PathOf(fileName));
    const Line* entry = FindEntry(*doc, Trim(section), Trim(key));
    if (!entry) {
        return static_cast<uint32_t>(defaultValue);
    }
    std::string text = Unquote(entry->value);
    if (text.empty()) {
        return static_cast<uint32_t>(defaultValue);
    }
    size_t i = 0;
    bool negative = false;
    if (text[i] == '-' || text[i] == '+') {
        negative = text[i] == '-';
        ++i;
    }
    uint32_t result = 0;
    // Wraps like the 32-bit arithmetic of the call it stands in for.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        result = result * 10u + static_cast<uint32_t>(text[i] - '0');
    }
    return negative ? 0u - result : result;
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* fileName)
{
    if (!section) {
        // Nothing is cached between calls, so there is nothing to flush.
        return !key && !value;
    }
    std::string_view sectionName = Trim(section);
    // A line break would put text of the caller's into the file as lines of their own.
    if (sectionName.empty() || HasLineBreak(sectionName) || FindChar(sectionName, ']') != std::string_view::npos) {
        return false;
    }
    if (key && (Trim(key).empty() || HasLineBreak(key) || FindChar(key, '=') != std::string_view::npos)) {
        return false;
    }
    if (value && HasLineBreak(value)) {
        return false;
    }
    // A name must read back as itself: a GBK lead byte at its end would swallow the "]".
    Line head;
    head.text = "[" + std::string(sectionName) + "]";
    Classify(head);
    if (head.kind != Line::Section || head.name != sectionName) {
        return false;
    }
    if (key) {
        Line entry;
        entry.text = std::string(Trim(key)) + "=";
        Classify(entry);
        if (entry.kind != Line::Entry || entry.name != Trim(key)) {
            return false;
        }
    }
    std::string path = PathOf(fileName);
    if (path.empty()) {
        return false;
    }
    WriteLock lock(path);
    if (!lock.Held()) {
        return false;
    }
    Document doc;
    unsigned mode = 0644;
    std::string content;
    struct stat st {};
    bool exists = stat(path.c_str(), &st) == 0;
    if (exists) {
        if (!ReadWholeFile(path, content)) {
            return false;
        }
        mode = st.st_mode & 07777;
        doc = Parse(content);
    }
    if (!Apply(doc, sectionName, key, value)) {
        // A delete of something absent: nothing to do, and no file is made for it.
        return true;
    }
    RemoveStaleTemporaries(path);
    return WriteFileAtomic(path, Serialise(doc), mode);
}

std::string ReadProfileString(const std::string& section, const std::string& key,
                              const std::string& defaultValue, const std::string& fileName)
{
    auto doc = Load(PathOf(fileName.c_str()));
    const Line* entry = FindEntry(*doc, Trim(section), Trim(key));
    return entry ? Unquote(entry->value) : DefaultText(defaultValue.c_str());
}

std::vector<std::string> ReadProfileSections(const std::string& fileName)
{
    return SectionNames(*Load(PathOf(fileName.c_str())));
}

std::vector<std::string> ReadProfileKeys(const std::string& section, const std::string& fileName)
{
    return KeyNames(*Load(PathOf(fileName.c_str())), Trim(section));
}

void ResetProfileCacheForTests()
{
    std::lock_guard lock(CacheMutex());
    Cache().clear();
}

} // namespace platform
