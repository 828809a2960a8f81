#include "combrel/core/TicketInfoStore.h"

#include "combrel/core/ItineraryIni.h"
#include "platform/Paths.h"

#include <memory>
#include <sys/stat.h>
#include <unistd.h>  // unlink
#include <vector>

namespace {

constexpr const char* kEmptyMark = "*EMPTY*";
constexpr int kStoreKey = 0;
constexpr size_t kMaxNameLength = 20;

std::unique_ptr<CTicketInfoStore>& Instance()
{
    static std::unique_ptr<CTicketInfoStore> store;
    return store;
}

const std::string& RecordName(const TicketJob& record)
{
    return record.ticketNo.empty() ? record.pnr : record.ticketNo;
}

// Lines without their "\n".
std::vector<std::string> SplitLines(const std::string& data)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find('\n', start);
        if (end == std::string::npos) {
            end = data.size();
        }
        lines.push_back(data.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace

CTicketInfoStore* CTicketInfoStore::GetInstance()
{
    std::unique_ptr<CTicketInfoStore>& store = Instance();
    if (!store) {
        store.reset(new CTicketInfoStore());
    }
    return store.get();
}

void ResetTicketInfoStoreForTests()
{
    Instance().reset();
}

CTicketInfoStore::CTicketInfoStore()
    : m_ticketInfoPath(combrel::GetProgramFolder() + "TicketInfo"),
      m_errorFilesPath(combrel::GetProgramFolder() + "ErrorFiles")
{
    EnsureFolders();
}

bool CTicketInfoStore::IsSafeRecordName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxNameLength) {
        return false;
    }
    for (const char c : name) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

void CTicketInfoStore::EnsureFolders()
{
    // Passenger data: only the agent's account may look in.
    for (const std::string* folder : {&m_ticketInfoPath, &m_errorFilesPath}) {
        ::mkdir(folder->c_str(), 0700);
    }
}

bool CTicketInfoStore::SaveTicketInfo(const TicketJob& record)
{
    return WriteRecord(record, m_ticketInfoPath, true);
}

bool CTicketInfoStore::SaveErrorFile(const TicketJob& record)
{
    return WriteRecord(record, m_errorFilesPath, false);
}

bool CTicketInfoStore::LoadTicketInfo(const TicketJob& key, TicketJob& out)
{
    return ReadRecord(key, out, m_ticketInfoPath, true);
}

bool CTicketInfoStore::LoadErrorFile(const TicketJob& key, TicketJob& out)
{
    return ReadRecord(key, out, m_errorFilesPath, false);
}

bool CTicketInfoStore::DeleteTicketInfo(const TicketJob& record, const std::string& pnr)
{
    return DeleteRecordFile(record, pnr, m_ticketInfoPath);
}

bool CTicketInfoStore::DeleteErrorFile(const TicketJob& record, const std::string& pnr)
{
    return DeleteRecordFile(record, pnr, m_errorFilesPath);
}

bool CTicketInfoStore::WriteRecord(const TicketJob& record, const std::string& folder, bool encrypt)
{
    const std::string& name = RecordName(record);
    if (!IsSafeRecordName(name)) {
        return false;
    }
    EnsureFolders();
    TicketJob marked = record;
    MarkEmptyFields(marked);
    auto text = [&](const std::string& field) { return (encrypt ? EncryptField(field) : field) + "\n"; };
    const std::string data = text(marked.ticketNo) + text(marked.pnr) + text(marked.fare) + text(marked.result) +
                             (marked.printed ? "1\n" : "0\n") + text(marked.document) + text(marked.receiptNo);

    // Written whole or not at all, readable by the agent's account only.
    return platform::WriteFileAtomic(folder + "/" + name, data, 0600);
}

bool CTicketInfoStore::ReadRecord(const TicketJob& key, TicketJob& out, const std::string& folder, bool encrypted)
{
    const std::string& name = RecordName(key);
    if (!IsSafeRecordName(name)) {
        return false;
    }
    std::string data;
    if (!platform::ReadWholeFile(folder + "/" + name, data)) {
        return false;
    }
    std::vector<std::string> lines = SplitLines(data);
    // Files written with "\r\n" read the same as ours; the lines of a multi-line plain
    // document keep their bytes.
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool insideDocument = lines.size() > 7 && i >= 5 && i + 1 < lines.size();
        if (!insideDocument && !lines[i].empty() && lines[i].back() == '\r') {
            lines[i].pop_back();
        }
    }
    if (lines.size() < 7 || (lines[4] != "0" && lines[4] != "1")) {
        return false;
    }
    if (encrypted && lines.size() != 7) {
        return false;
    }
    TicketJob record;
    // A plain document may span lines: it is all that stands between the flag and the
    // receipt number on the last line.
    std::string document = lines[5];
    for (size_t i = 6; i + 1 < lines.size(); ++i) {
        document += "\n" + lines[i];
    }
    auto field = [&](const std::string& stored) { return encrypted ? DecryptField(stored) : stored; };
    record.ticketNo = field(lines[0]);
    record.pnr = field(lines[1]);
    record.fare = field(lines[2]);
    record.result = field(lines[3]);
    record.printed = lines[4] == "1";
    record.document = field(document);
    record.receiptNo = field(lines.back());
    ClearEmptyMarks(record);
    out = std::move(record);
    return true;
}

bool CTicketInfoStore::DeleteRecordFile(const TicketJob& record, const std::string& name, const std::string& folder)
{
    const std::string first = record.ticketNo.empty() ? name : record.ticketNo;
    const std::string other = OtherTicketForm(record.ticketNo);
    const std::string second = other.empty() ? name : other;
    for (const std::string& candidate : {first, second}) {
        if (IsSafeRecordName(candidate) && ::unlink((folder + "/" + candidate).c_str()) == 0) {
            return true;
        }
    }
    return false;
}

void CTicketInfoStore::MarkEmptyFields(TicketJob& record)
{
    for (std::string* field : {&record.ticketNo, &record.pnr, &record.fare, &record.result, &record.document,
                               &record.receiptNo}) {
        if (field->empty()) {
            *field = kEmptyMark;
        }
    }
}

void CTicketInfoStore::ClearEmptyMarks(TicketJob& record)
{
    for (std::string* field : {&record.ticketNo, &record.pnr, &record.fare, &record.result, &record.document,
                               &record.receiptNo}) {
        if (*field == kEmptyMark) {
            field->clear();
        }
    }
}

std::string CTicketInfoStore::EncryptField(const std::string& text)
{
    int length = static_cast<int>(text.size());
    return m_encoder.EncryptToBase64(text.data(), length, kStoreKey);
}

std::string CTicketInfoStore::DecryptField(const std::string& text)
{
    int length = static_cast<int>(text.size());
    return m_encoder.DecryptFromBase64(text, length, kStoreKey);
}
