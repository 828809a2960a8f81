#include "platform/Registry.h"

#include "platform/FileStamp.h"
#include "platform/Hex.h"
#include "platform/Notice.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// A hive file is text, one entry a line:
//   kavlo-registry-hive 1                 first line (a branch image: kavlo-registry-branch 1)
//   value string|dword|binary NAME DATA   a value of the key named last (the root before any)
//   key PATH                              a key; PATH names it from the root, its parent
//                                         came earlier; keys and values stand in creation order
//   end CRC                               CRC-32 of every byte before this line, 8 hex digits
// Names and string data are written with bytes below 0x21, 0x7F, "%", "\", "/" and "@" as
// %XX; "@" alone is the empty text. DWORDs are 8 hex digits, binary data hex pairs.

uint32_t RegValue::AsDWord() const
{
    uint32_t result = 0;
    for (size_t i = 0; i < 4 && i < data.size(); ++i) {
        result |= static_cast<uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
    }
    return result;
}

RegValue RegValue::FromString(std::string_view text)
{
    return RegValue{RegType::String, std::string(text)};
}

RegValue RegValue::FromDWord(uint32_t value)
{
    std::string bytes(4, '\0');
    for (size_t i = 0; i < 4; ++i) {
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return RegValue{RegType::DWord, bytes};
}

RegValue RegValue::FromBinary(std::string_view bytes)
{
    return RegValue{RegType::Binary, std::string(bytes)};
}

namespace {

constexpr std::string_view kHiveMagic = "kavlo-registry-hive 1";
constexpr std::string_view kBranchMagic = "kavlo-registry-branch 1";

struct NamedValue {
    std::string name;
    RegValue value;
};

struct Key {
    std::string name;
    std::vector<NamedValue> values;
    std::vector<std::unique_ptr<Key>> children;
};

std::unique_ptr<Key> Clone(const Key& key)
{
    auto copy = std::make_unique<Key>();
    copy->name = key.name;
    copy->values = key.values;
    for (const auto& child : key.children) {
        copy->children.push_back(Clone(*child));
    }
    return copy;
}

bool IsGbkPair(std::string_view s, size_t i)
{
    return IsGbkLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() &&
           IsGbkTrailByte(static_cast<unsigned char>(s[i + 1]));
}

// ASCII letters compare without case; the bytes of a GBK pair compare exactly, since a
// trail byte may be a letter.
bool NamesEqual(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (IsGbkPair(a, i)) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) {
                return false;
            }
            ++i;
            continue;
        }
        auto x = static_cast<unsigned char>(a[i]);
        auto y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') {
            x = static_cast<unsigned char>(x + ('a' - 'A'));
        }
        if (y >= 'A' && y <= 'Z') {
            y = static_cast<unsigned char>(y + ('a' - 'A'));
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

// "Software\Brimquell/Kavlo3" to its names. "\" may be the trail byte of a GBK
// character, which does not separate.
std::vector<std::string> SplitKey(std::string_view path)
{
    std::vector<std::string> parts;
    std::string part;
    for (size_t i = 0; i < path.size(); ++i) {
        if (IsGbkPair(path, i)) {
            part.append(path.substr(i, 2));
            ++i;
        } else if (path[i] == '\\' || path[i] == '/') {
            if (!part.empty()) {
                parts.push_back(std::move(part));
                part.clear();
            }
        } else {
            part.push_back(path[i]);
        }
    }
    if (!part.empty()) {
        parts.push_back(std::move(part));
    }
    return parts;
}

Key* FindChild(const Key& key, std::string_view name)
{
    for (const auto& child : key.children) {
        if (NamesEqual(child->name, name)) {
            return child.get();
        }
    }
    return nullptr;
}

const Key* FindKey(const Key& root, std::string_view path)
{
    const Key* key = &root;
    for (const std::string& part : SplitKey(path)) {
        key = FindChild(*key, part);
        if (!key) {
            return nullptr;
        }
    }
    return key;
}

Key* FindKey(Key& root, std::string_view path)
{
    return const_cast<Key*>(FindKey(static_cast<const Key&>(root), path));
}

Key* FindOrCreateKey(Key& root, std::string_view path, bool& created)
{
    Key* key = &root;
    for (const std::string& part : SplitKey(path)) {
        Key* child = FindChild(*key, part);
        if (!child) {
            key->children.push_back(std::make_unique<Key>());
            child = key->children.back().get();
            child->name = part;
            created = true;
        }
        key = child;
    }
    return key;
}

NamedValue* FindValue(Key& key, std::string_view name)
{
    for (NamedValue& value : key.values) {
        if (NamesEqual(value.name, name)) {
            return &value;
        }
    }
    return nullptr;
}

constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table {};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}

uint32_t Crc32(std::string_view bytes)
{
    static constexpr auto table = MakeCrcTable();
    uint32_t crc = 0xFFFFFFFFu;
    for (char b : bytes) {
        crc = table[(crc ^ static_cast<unsigned char>(b)) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";


std::string Hex32(uint32_t value)
{
    std::string out(8, '0');
    for (int i = 7; i >= 0; --i) {
        out[static_cast<size_t>(i)] = kHexDigits[value & 0xF];
        value >>= 4;
    }
    return out;
}

bool MustEscape(unsigned char c)
{
    return c < 0x21 || c == 0x7F || c == '%' || c == '\\' || c == '/' || c == '@';
}

std::string Escape(std::string_view text)
{
    if (text.empty()) {
        return "@";
    }
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (MustEscape(c)) {
            out.push_back('%');
            out.push_back(kHexDigits[c >> 4]);
            out.push_back(kHexDigits[c & 0xF]);
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

std::optional<std::string> Unescape(std::string_view token)
{
    if (token == "@") {
        return std::string();
    }
    if (token.empty()) {
        return std::nullopt;
    }
    std::string out;
    for (size_t i = 0; i < token.size(); ++i) {
        auto c = static_cast<unsigned char>(token[i]);
        if (c == '%') {
            if (i + 2 >= token.size()) {
                return std::nullopt;
            }
            int hi = platform::HexDigitValue(token[i + 1]);
            int lo = platform::HexDigitValue(token[i + 2]);
            if (hi < 0 || lo < 0) {
                return std::nullopt;
            }
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else if (MustEscape(c)) {
            return std::nullopt;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

std::string ToHex(std::string_view bytes)
{
    if (bytes.empty()) {
        return "@";
    }
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char b : bytes) {
        auto c = static_cast<unsigned char>(b);
        out.push_back(kHexDigits[c >> 4]);
        out.push_back(kHexDigits[c & 0xF]);
    }
    return out;
}

std::optional<std::string> FromHex(std::string_view hex)
{
    if (hex == "@") {
        return std::string();
    }
    if (hex.empty() || hex.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = platform::HexDigitValue(hex[i]);
        int lo = platform::HexDigitValue(hex[i + 1]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

void WriteKey(std::string& out, const Key& key, const std::string& path)
{
    if (!path.empty()) {
        out += "key ";
        out += path;
        out += '\n';
    }
    for (const NamedValue& value : key.values) {
        out += "value ";
        switch (value.value.type) {
        case RegType::String:
            out += "string " + Escape(value.name) + " " + Escape(value.value.data);
            break;
        case RegType::DWord:
            out += "dword " + Escape(value.name) + " " + Hex32(value.value.AsDWord());
            break;
        case RegType::Binary:
            out += "binary " + Escape(value.name) + " " + ToHex(value.value.data);
            break;
        }
        out += '\n';
    }
    for (const auto& child : key.children) {
        WriteKey(out, *child, path.empty() ? Escape(child->name) : path + "\\" + Escape(child->name));
    }
}

std::string Serialise(const Key& root, std::string_view magic)
{
    std::string out(magic);
    out += '\n';
    WriteKey(out, root, {});
    out += "end " + Hex32(Crc32(out)) + "\n";
    return out;
}

std::vector<std::string_view> Tokens(std::string_view line)
{
    std::vector<std::string_view> tokens;
    size_t pos = 0;
    while (pos <= line.size()) {
        size_t space = line.find(' ', pos);
        if (space == std::string_view::npos) {
            space = line.size();
        }
        tokens.push_back(line.substr(pos, space - pos));
        pos = space + 1;
    }
    return tokens;
}

// The tree of a hive file or branch image; nothing when any byte of it is wrong.
std::unique_ptr<Key> Parse(std::string_view text, std::string_view magic)
{
    if (text.size() < 2 || text.back() != '\n') {
        return nullptr;
    }
    size_t lastLine = text.rfind('\n', text.size() - 2);
    if (lastLine == std::string_view::npos) {
        return nullptr;
    }
    std::string_view body = text.substr(0, lastLine + 1);
    std::string_view trailer = text.substr(lastLine + 1, text.size() - lastLine - 2);
    if (trailer != "end " + Hex32(Crc32(body))) {
        return nullptr;
    }
    auto root = std::make_unique<Key>();
    Key* current = root.get();
    bool first = true;
    size_t pos = 0;
    while (pos < body.size()) {
        size_t nl = body.find('\n', pos);
        std::string_view line = body.substr(pos, nl - pos);
        pos = nl + 1;
        if (first) {
            if (line != magic) {
                return nullptr;
            }
            first = false;
            continue;
        }
        std::vector<std::string_view> tokens = Tokens(line);
        if (tokens.size() == 2 && tokens[0] == "key") {
            Key* parent = root.get();
            std::string_view path = tokens[1];
            std::vector<std::string> names;
            size_t from = 0;
            while (from <= path.size()) {
                size_t slash = path.find('\\', from);
                if (slash == std::string_view::npos) {
                    slash = path.size();
                }
                auto name = Unescape(path.substr(from, slash - from));
                // Every key must be reachable by a path: no separator in its name, and no
                // GBK lead byte at its end that would take the next separator as its trail.
                if (!name || SplitKey(*name) != std::vector<std::string>{*name}) {
                    return nullptr;
                }
                names.push_back(std::move(*name));
                from = slash + 1;
            }
            for (size_t i = 0; i + 1 < names.size(); ++i) {
                parent = FindChild(*parent, names[i]);
                if (!parent) {
                    return nullptr;
                }
            }
            if (FindChild(*parent, names.back())) {
                return nullptr;
            }
            parent->children.push_back(std::make_unique<Key>());
            current = parent->children.back().get();
            current->name = names.back();
        } else if (tokens.size() == 4 && tokens[0] == "value") {
            auto name = Unescape(tokens[2]);
            if (!name || FindValue(*current, *name)) {
                return nullptr;
            }
            RegValue value;
            if (tokens[1] == "string") {
                auto data = Unescape(tokens[3]);
                if (!data) {
                    return nullptr;
                }
                value = RegValue::FromString(*data);
            } else if (tokens[1] == "dword") {
                auto data = FromHex(tokens[3]);
                if (!data || data->size() != 4) {
                    return nullptr;
                }
                // Written most significant digit first.
                uint32_t number = 0;
                for (char b : *data) {
                    number = (number << 8) | static_cast<unsigned char>(b);
                }
                value = RegValue::FromDWord(number);
            } else if (tokens[1] == "binary") {
                auto data = FromHex(tokens[3]);
                if (!data) {
                    return nullptr;
                }
                value = RegValue::FromBinary(*data);
            } else {
                return nullptr;
            }
            current->values.push_back(NamedValue{std::move(*name), std::move(value)});
        } else {
            return nullptr;
        }
    }
    return first ? nullptr : std::move(root);
}

// What one process knows of one hive: the tree of the file it read last, and which file
// that was. Every call holds `mutex` throughout.
struct HiveState {
    std::mutex mutex;
    std::string path;
    bool cached = false;
    bool damaged = false; // the cached file did not parse; a writer must move it aside
    FileStamp stamp;
    std::shared_ptr<const Key> root = std::make_shared<const Key>();
};

HiveState& StateOf(Hive hive)
{
    static HiveState states[2];
    return states[hive == Hive::CurrentUser ? 0 : 1];
}

class FileLock {
public:
    FileLock(const std::string& path, int operation)
    {
        m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            return;
        }
        while (flock(m_fd, operation) != 0) {
            if (errno != EINTR) {
                close(m_fd);
                m_fd = -1;
                return;
            }
        }
    }
    ~FileLock()
    {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

enum class ReadResult { Missing, Read, Damaged, Failed };

// Reads the hive file as it is now. `stamp` names the file that was read.
ReadResult ReadHive(const std::string& path, std::unique_ptr<Key>& root, FileStamp& stamp)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        root = std::make_unique<Key>();
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    }
    struct stat st {};
    std::string content;
    bool ok = fstat(fd, &st) == 0;
    if (ok) {
        content.reserve(static_cast<size_t>(st.st_size));
        char buffer[65536];
        for (;;) {
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                ok = false;
            }
            if (n <= 0) {
                break;
            }
            content.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    if (!ok) {
        root = std::make_unique<Key>();
        return ReadResult::Failed;
    }
    stamp = StampOf(st);
    root = Parse(content, kHiveMagic);
    if (!root) {
        root = std::make_unique<Key>();
        return ReadResult::Damaged;
    }
    return ReadResult::Read;
}

void ResetIfMoved(HiveState& state, const std::string& path)
{
    if (state.path != path) {
        state.path = path;
        state.cached = false;
        state.root = std::make_shared<const Key>();
    }
}

// The newest committed tree; a damaged file reads as empty. Caller holds state.mutex.
std::shared_ptr<const Key> Current(Hive hive, HiveState& state)
{
    std::string path = RegHivePath(hive);
    ResetIfMoved(state, path);
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) {
        state.cached = false;
        return std::make_shared<const Key>();
    }
    if (state.cached && StampOf(st) == state.stamp) {
        return state.root;
    }
    FileLock lock(path + ".lock", LOCK_SH);
    std::unique_ptr<Key> root;
    FileStamp stamp;
    ReadResult result = ReadHive(path, root, stamp);
    if (result == ReadResult::Damaged) {
        ShowNotice("The settings file " + path + " is damaged; it is read as empty.");
    }
    if (result == ReadResult::Read || result == ReadResult::Damaged) {
        state.cached = true;
        state.damaged = result == ReadResult::Damaged;
        state.stamp = stamp;
        state.root = std::move(root);
        return state.root;
    }
    state.cached = false;
    return std::make_shared<const Key>();
}

thread_local RegChangeOutcome t_lastChange;

// A change that cannot go on: errno says why.
bool Refuse()
{
    t_lastChange.error = errno != 0 ? errno : EIO;
    return false;
}

// A damaged hive is kept for whoever wants to look at it, never overwritten: false when it
// could not be moved (the change then stops).
bool MoveAside(const std::string& path)
{
    t_lastChange.foundDamaged = true;
    std::string aside = path + ".bad";
    for (int n = 1; access(aside.c_str(), F_OK) == 0; ++n) {
        aside = path + ".bad." + std::to_string(n);
    }
    if (rename(path.c_str(), aside.c_str()) != 0) {
        return false;
    }
    t_lastChange.keptAs = aside;
    ShowNotice("The settings file " + path + " was damaged; it was kept as " + aside +
               " and the settings start empty.");
    return true;
}

enum class Edit { Unchanged, Changed, Refused };

// One change: under the exclusive lock, the newest file is read, edited and written back.
template <typename Apply>
bool Change(Hive hive, Apply&& apply)
{
    HiveState& state = StateOf(hive);
    std::lock_guard guard(state.mutex);
    t_lastChange = {};
    std::string path = RegHivePath(hive);
    ResetIfMoved(state, path);
    if (path.empty()) {
        errno = ENOENT;
        return Refuse();
    }
    if (!MakeFolders(path.substr(0, path.rfind('/')), 0700)) {
        return Refuse();
    }
    FileLock lock(path + ".lock", LOCK_EX);
    if (!lock.Held()) {
        return Refuse();
    }
    // The file is read again under the lock: a stamp (inode, size, mtime) can match a file
    // another process wrote since (inode numbers are reused, timestamps are coarse), and a
    // change built on a stale tree would drop that process's change.
    std::unique_ptr<Key> root;
    FileStamp stamp;
    struct stat st {};
    switch (ReadHive(path, root, stamp)) {
    case ReadResult::Missing:
    case ReadResult::Read:
        break;
    case ReadResult::Damaged:
        state.cached = false;
        if (!MoveAside(path)) {
            return Refuse();
        }
        break;
    case ReadResult::Failed:
        return Refuse();
    }
    Edit edit = apply(*root);
    if (edit == Edit::Refused) {
        return false;
    }
    if (edit == Edit::Unchanged) {
        return true;
    }
    RemoveStaleTemporaries(path);
    if (!WriteFileAtomic(path, Serialise(*root, kHiveMagic), 0600)) {
        return Refuse();
    }
    if (stat(path.c_str(), &st) == 0) {
        state.cached = true;
        state.damaged = false;
        state.stamp = StampOf(st);
        state.root = std::move(root);
    } else {
        state.cached = false;
    }
    return true;
}

template <typename Look>
auto Read(Hive hive, Look&& look)
{
    HiveState& state = StateOf(hive);
    std::lock_guard guard(state.mutex);
    return look(*Current(hive, state));
}

bool IsKnownType(RegType type)
{
    return type == RegType::String || type == RegType::DWord || type == RegType::Binary;
}

} // namespace

const RegChangeOutcome& RegLastChange() { return t_lastChange; }

bool RegSetAsideDamaged(Hive hive)
{
    if (Change(hive, [](Key&) { return Edit::Unchanged; })) {
        return true;
    }
    if (!t_lastChange.foundDamaged) {
        // The change stopped before it read the file (no lock in a read-only folder):
        // whether the file is damaged is still worth telling.
        std::unique_ptr<Key> root;
        FileStamp stamp;
        t_lastChange.foundDamaged = ReadHive(RegHivePath(hive), root, stamp) == ReadResult::Damaged;
    }
    return false;
}

std::string RegHivePath(Hive hive)
{
    std::string folder = AppDataFolder();
    if (folder.empty()) {
        return {};
    }
    return JoinPath(folder, hive == Hive::CurrentUser ? "Brimquell/user.reg" : "Brimquell/machine.reg");
}

bool RegKeyExists(Hive hive, std::string_view key)
{
    return Read(hive, [&](const Key& root) { return FindKey(root, key) != nullptr; });
}

bool RegCreateKey(Hive hive, std::string_view key)
{
    return Change(hive, [&](Key& root) {
        bool created = false;
        FindOrCreateKey(root, key, created);
        return created ? Edit::Changed : Edit::Unchanged;
    });
}

std::optional<RegValue> RegQueryValue(Hive hive, std::string_view key, std::string_view name)
{
    return Read(hive, [&](const Key& root) -> std::optional<RegValue> {
        const Key* found = FindKey(root, key);
        if (!found) {
            return std::nullopt;
        }
        for (const NamedValue& value : found->values) {
            if (NamesEqual(value.name, name)) {
                return value.value;
            }
        }
        return std::nullopt;
    });
}

bool RegSetValue(Hive hive, std::string_view key, std::string_view name, const RegValue& value)
{
    if (!IsKnownType(value.type) || (value.type == RegType::DWord && value.data.size() != 4)) {
        return false;
    }
    return Change(hive, [&](Key& root) {
        bool created = false;
        Key* target = FindOrCreateKey(root, key, created);
        if (NamedValue* existing = FindValue(*target, name)) {
            if (existing->value.type == value.type && existing->value.data == value.data) {
                return Edit::Unchanged;
            }
            existing->value = value;
        } else {
            target->values.push_back(NamedValue{std::string(name), value});
        }
        return Edit::Changed;
    });
}

std::optional<std::string> RegGetString(Hive hive, std::string_view key, std::string_view name)
{
    auto value = RegQueryValue(hive, key, name);
    if (!value || value->type != RegType::String) {
        return std::nullopt;
    }
    return value->data;
}

std::optional<uint32_t> RegGetDWord(Hive hive, std::string_view key, std::string_view name)
{
    auto value = RegQueryValue(hive, key, name);
    if (!value || value->type != RegType::DWord) {
        return std::nullopt;
    }
    return value->AsDWord();
}

std::optional<std::string> RegGetBinary(Hive hive, std::string_view key, std::string_view name)
{
    auto value = RegQueryValue(hive, key, name);
    if (!value || value->type != RegType::Binary) {
        return std::nullopt;
    }
    return value->data;
}

bool RegSetString(Hive hive, std::string_view key, std::string_view name, std::string_view text)
{
    return RegSetValue(hive, key, name, RegValue::FromString(text));
}

bool RegSetDWord(Hive hive, std::string_view key, std::string_view name, uint32_t value)
{
    return RegSetValue(hive, key, name, RegValue::FromDWord(value));
}

bool RegSetBinary(Hive hive, std::string_view key, std::string_view name, std::string_view bytes)
{
    return RegSetValue(hive, key, name, RegValue::FromBinary(bytes));
}

std::vector<std::string> RegEnumKeys(Hive hive, std::string_view key)
{
    return Read(hive, [&](const Key& root) {
        std::vector<std::string> names;
        if (const Key* found = FindKey(root, key)) {
            for (const auto& child : found->children) {
                names.push_back(child->name);
            }
        }
        return names;
    });
}

std::vector<std::string> RegEnumValues(Hive hive, std::string_view key)
{
    return Read(hive, [&](const Key& root) {
        std::vector<std::string> names;
        if (const Key* found = FindKey(root, key)) {
            for (const NamedValue& value : found->values) {
                names.push_back(value.name);
            }
        }
        return names;
    });
}

bool RegDeleteValue(Hive hive, std::string_view key, std::string_view name)
{
    bool found = false;
    bool written = Change(hive, [&](Key& root) {
        Key* target = FindKey(root, key);
        if (!target) {
            return Edit::Unchanged;
        }
        for (auto it = target->values.begin(); it != target->values.end(); ++it) {
            if (NamesEqual(it->name, name)) {
                target->values.erase(it);
                found = true;
                return Edit::Changed;
            }
        }
        return Edit::Unchanged;
    });
    return written && found;
}

bool RegDeleteTree(Hive hive, std::string_view key)
{
    std::vector<std::string> parts = SplitKey(key);
    // An empty name would mean the whole hive; no caller means that.
    if (parts.empty()) {
        return false;
    }
    return Change(hive, [&](Key& root) {
        Key* parent = &root;
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            parent = FindChild(*parent, parts[i]);
            if (!parent) {
                return Edit::Unchanged;
            }
        }
        for (auto it = parent->children.begin(); it != parent->children.end(); ++it) {
            if (NamesEqual((*it)->name, parts.back())) {
                parent->children.erase(it);
                return Edit::Changed;
            }
        }
        return Edit::Unchanged;
    });
}

std::string RegExportBranch(Hive hive, std::string_view key)
{
    return Read(hive, [&](const Key& root) -> std::string {
        const Key* found = FindKey(root, key);
        return found ? Serialise(*found, kBranchMagic) : std::string();
    });
}

namespace {

void EditValues(Key& key, const std::string& path, const RegImageEditor& edit)
{
    for (auto& v : key.values) {
        edit(path, v.name, v.value);
    }
    for (auto& child : key.children) {
        EditValues(*child, path.empty() ? child->name : path + "\\" + child->name, edit);
    }
}

} // namespace

std::string RegExportBranch(Hive hive, std::string_view key, const RegImageEditor& edit)
{
    return Read(hive, [&](const Key& root) -> std::string {
        const Key* found = FindKey(root, key);
        if (!found) {
            return std::string();
        }
        std::unique_ptr<Key> copy = Clone(*found);
        EditValues(*copy, std::string(), edit);
        return Serialise(*copy, kBranchMagic);
    });
}

bool RegIsValidImage(std::string_view image)
{
    return Parse(image, kBranchMagic) != nullptr;
}

bool RegReplaceBranch(Hive hive, std::string_view key, std::string_view image,
                      const std::vector<std::string>& keep)
{
    std::unique_ptr<Key> branch = Parse(image, kBranchMagic);
    if (!branch) {
        return false;
    }
    return Change(hive, [&](Key& root) {
        bool created = false;
        Key* target = FindOrCreateKey(root, key, created);
        auto take = [](std::vector<std::unique_ptr<Key>>& children, std::string_view name) {
            std::unique_ptr<Key> found;
            for (auto it = children.begin(); it != children.end(); ++it) {
                if (NamesEqual((*it)->name, name)) {
                    found = std::move(*it);
                    children.erase(it);
                    break;
                }
            }
            return found;
        };
        std::vector<std::unique_ptr<Key>> kept;
        for (const std::string& name : keep) {
            take(branch->children, name);
            if (std::unique_ptr<Key> live = take(target->children, name)) {
                kept.push_back(std::move(live));
            }
        }
        target->values = std::move(branch->values);
        target->children = std::move(branch->children);
        for (auto& live : kept) {
            target->children.push_back(std::move(live));
        }
        return Edit::Changed;
    });
}

void ResetHiveCachesForTests()
{
    for (Hive hive : {Hive::CurrentUser, Hive::LocalMachine}) {
        HiveState& state = StateOf(hive);
        std::lock_guard guard(state.mutex);
        state.path.clear();
        state.cached = false;
        state.damaged = false;
        state.stamp = FileStamp{};
        state.root = std::make_shared<const Key>();
    }
}

} // namespace platform
