#include "mail/core/ContactStore.h"

#include "mail/core/MailTexts.h"
#include "mail/core/ShortGuid.h"

#include "platform/Paths.h"
#include "platform/Text.h"

#include <cstring>
#include <filesystem>

namespace mail {

namespace {

std::string BytesOf(const ContactRecord& record)
{
    std::string bytes(sizeof record, '\0');
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

ContactRecord RecordOf(const std::string& bytes)
{
    ContactRecord record = EmptyContact();
    std::memcpy(&record, bytes.data(), std::min(bytes.size(), sizeof record));
    return record;
}

} // namespace

ContactRecord EmptyContact()
{
    ContactRecord record;
    std::memset(&record, 0, sizeof record);
    return record;
}

void SetFieldText(char* field, size_t size, std::string_view text)
{
    std::memset(field, 0, size);
    if (size == 0) {
        return;
    }
    const std::string bounded = platform::GbkPrefix(text, size - 1);
    std::memcpy(field, bounded.data(), bounded.size());
}

std::vector<size_t> FilterContactsByName(const std::vector<ContactEntry>& entries, std::string_view text)
{
    std::vector<size_t> rows;
    for (size_t i = entries.size(); i-- > 0;) {
        if (text.empty() || entries[i].name.find(text) != std::string::npos) {
            rows.push_back(i);
        }
    }
    return rows;
}

std::string ContactStore::FilePath()
{
    return platform::JoinPath(std::filesystem::current_path().string(), "NoteUser.IFO");
}

bool ContactStore::Open(const MailNotify& notify)
{
    m_entries.clear();
    if (!m_file.Open(FilePath())) {
        if (notify) {
            notify(MailText(kTextOpenFileFailed));
        }
        return false;
    }
    return true;
}

void ContactStore::Close()
{
    m_file.Close();
    m_entries.clear();
}

ContactEntry ContactStore::EntryOf(std::string id, const ContactRecord& record)
{
    return ContactEntry{std::move(id), FieldText(record.name), FieldText(record.email), FieldText(record.fax),
                        FieldText(record.phone)};
}

bool ContactStore::Save()
{
    if (m_file.Commit()) {
        return true;
    }
    m_file.Reload();
    return false;
}

int ContactStore::LoadContacts()
{
    m_entries.clear();
    if (!IsOpen()) {
        return 0;
    }
    platform::CompoundStorage& root = m_file.Root();
    bool dropped = false;
    for (const platform::CompoundStorage::Element& element : root.Elements()) {
        if (element.isStorage) {
            continue;
        }
        const std::string* bytes = root.Stream(element.name);
        if (bytes->size() < kRecordSize) {
            root.Remove(element.name);
            dropped = true;
            continue;
        }
        m_entries.push_back(EntryOf(element.name, RecordOf(*bytes)));
    }
    if (dropped) {
        Save();
    }
    return 1;
}

int ContactStore::AppendContact(const ContactRecord& record)
{
    if (!IsOpen()) {
        return 1;
    }
    std::string id = MakeShortGuid();
    m_file.Root().PutStream(id, BytesOf(record));
    if (!Save()) {
        return 1;
    }
    m_entries.push_back(EntryOf(std::move(id), record));
    return 0;
}

int ContactStore::RemoveContact(size_t position, const MailNotify& notify)
{
    if (!IsOpen() || position == 0 || position > m_entries.size() ||
        !m_file.Root().Remove(m_entries[position - 1].id) || !Save()) {
        if (notify) {
            notify(MailText(kTextContactStoreBroken));
        }
        return 1;
    }
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(position - 1));
    return 0;
}

int ContactStore::ReadContact(size_t position, ContactRecord& record) const
{
    if (!IsOpen() || position == 0 || position > m_entries.size()) {
        return 1;
    }
    return ReadContactById(m_entries[position - 1].id, record) ? 1 : 0;
}

int ContactStore::WriteContact(const ContactRecord& record, size_t position)
{
    if (!IsOpen() || position == 0 || position > m_entries.size() ||
        !m_file.Root().Stream(m_entries[position - 1].id)) {
        return 1;
    }
    ContactEntry& entry = m_entries[position - 1];
    // The stream is rewritten in place, keeping its name and its place in the file.
    *m_file.Root().Stream(entry.id) = BytesOf(record);
    if (!Save()) {
        return 1;
    }
    entry = EntryOf(entry.id, record);
    return 0;
}

bool ContactStore::ReadContactById(std::string_view id, ContactRecord& record) const
{
    const std::string* bytes = IsOpen() ? m_file.Root().Stream(id) : nullptr;
    if (!bytes || bytes->size() < kRecordSize) {
        return true;
    }
    record = RecordOf(*bytes);
    return false;
}

} // namespace mail
