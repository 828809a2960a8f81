// Any bytes as a record file: the walk in memory and as a stream, the item reader over every
// value, and a replace, after which the new record and every record read before must read
// back as they were. The same bytes as the nested user records of an imported file and as
// the passport history file.
#include "terminal/records/FileOpertor.h"
#include "terminal/records/PassportHistory.h"
#include "terminal/records/RecordWalk.h"
#include "platform/Paths.h"
#include "settings/SetupStore.h"
#include "support/FuzzSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using fuzzsupport::Check;
using fuzzsupport::WriteAll;

const std::string& Folder()
{
    return fuzzsupport::PrivateFolder("recordfuzz", {"XDG_CONFIG_HOME", "KAVLO_HOME"});
}

// The newest program, so that further users are read.
class FuzzHost : public ConfigHost {
public:
    std::string GetVersionNumber() const override { return "3.9.8.10"; }
    WebSettings GetWebSettings() const override { return {}; }
    void SetWebSettings(const WebSettings&) override {}
    std::string GetServerListText() const override { return {}; }
    void SetServerListText(const std::string&) override {}
    void SetListedServerPort(const std::string&, int) override {}
    std::string OrderServiceHost() const override { return "orders.test"; }
};

std::string RecordOf(const std::string& name, std::string_view value)
{
    return records::RecordHeaderText(name, value.size()) + std::string(value);
}

void Users(FileOpertor* files, std::string_view bytes)
{
    static FuzzHost host;
    FileOpertor::SetConfigHost(&host);
    const std::string path = Folder() + "/users.cfg";
    const std::string file = RecordOf("VERSION", "3.9.8.10") + RecordOf("MUSERINFO", bytes) +
                             RecordOf("MUSEREXINFO", bytes);
    WriteAll(path, reinterpret_cast<const uint8_t*>(file.data()), file.size());
    MULTI_USER_INFOS users;
    std::memset(&users, 0, sizeof users);
    files->ReadMultiUserInfos(&users, path.c_str());
    std::vector<EXTERNAL_USER_INFO> further;
    if (files->ReadExternalUsers(further, path.c_str())) {
        Check(!further.empty() && further.size() <= bytes.size(), "user count");
    }
    for (const MUL_KAVLO_INFO& login : users.KavloInfo) {
        Check(login.UserName[sizeof login.UserName - 1] == '\0', "bounded user name");
    }
}

void Passports(const uint8_t* data, size_t size)
{
    CPassportHistory* history = CPassportHistory::Instance();
    WriteAll(history->FilePath(), data, size);
    static PASSPORT_HISTORY table[kPassportEntries];
    history->Load(table);
    for (const PASSPORT_HISTORY& entry : table) {
        Check(entry.rows.size() <= kPassportRows, "row cap");
        Check(entry.serverName[sizeof entry.serverName - 1] == '\0', "bounded server");
    }
}

using Found = std::vector<std::pair<std::string, std::string>>;

// Names are equal when every byte is, ASCII letters without regard to case: NULs count too.
bool SameNameByBytes(const std::string& a, const std::string& b)
{
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

void CheckNameCompares(const Found& found)
{
    const size_t n = std::min<size_t>(found.size(), 64);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            Check(records::SameName(found[i].first, found[j].first) ==
                      SameNameByBytes(found[i].first, found[j].first), "names compare whole");
        }
    }
}

// `whole`: the bytes the source reads. Every value found stands right behind the "}}" CR LF
// that ends its header, never a byte off.
Found Walk(records::ByteSource& source, bool stream, std::string_view whole)
{
    Found found;
    uint64_t end = records::WalkRecords(source, stream,
        [&](const records::RecordHeader& header, records::ByteSource& s) {
            const uint64_t at = s.Position();
            Check(at >= header.begin + 4 && whole.substr(at - 4, 4) == "}}\r\n", "value behind its header");
            std::string value;
            Check(s.Read(header.length, &value), "value in bounds");
            records::ReadItems(value, 64);
            found.emplace_back(header.name, std::move(value));
            return records::Visit::Consumed;
        });
    Check(end <= source.Size(), "walk end in bounds");
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    records::ReadItems(bytes, 64);
    records::MemorySource memory(bytes);
    const Found inMemory = Walk(memory, false, bytes);
    CheckNameCompares(inMemory);

    int fd = memfd_create("records", 0);
    Check(fd >= 0 && write(fd, data, size) == static_cast<ssize_t>(size) &&
              lseek(fd, 0, SEEK_SET) == 0, "memfd");
    records::StreamSource stream(fd, size);
    const Found streamed = Walk(stream, true, bytes);
    close(fd);
    // Without junk in front of it, every record the memory walk saw the stream sees too.
    Check(streamed.size() >= inMemory.size() || (size > 0 && data[0] != '{'), "stream sees records");

    const std::string path = Folder() + "/fuzz.cfg";
    WriteAll(path, data, size);
    FileOpertor* files = FileOpertor::GetInstance();
    Check(files->ReplaceRecord("FUZZNEW", "value", path.c_str()), "replace");
    Check(files->ReadRecordText("fuzznew", path.c_str()) == "value", "new record reachable");
    // Callers name records by C string; a stored name holding a NUL is only reachable by
    // walking the file again.
    std::string after;
    Check(platform::ReadWholeFile(path, after), "read back");
    records::MemorySource rewritten(after);
    const Found kept = Walk(rewritten, false, after);
    for (const auto& [name, value] : inMemory) {
        if (records::SameName(name, "FUZZNEW")) {
            continue;
        }
        Found::const_iterator first = inMemory.begin();
        while (!records::SameName(first->first, name)) {
            ++first;
        }
        if (name.find('\0') == std::string::npos) {
            std::string now;
            Check(files->ReadRecord(name.c_str(), now, path.c_str()) && now == first->second,
                  "other records kept");
            continue;
        }
        bool present = false;
        for (const auto& [keptName, keptValue] : kept) {
            if (records::SameName(keptName, name)) {
                present = keptName == first->first && keptValue == first->second;
                break;
            }
        }
        Check(present, "other records kept");
    }
    Users(files, bytes);
    Passports(data, size);
    return 0;
}
