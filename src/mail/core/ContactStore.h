#pragma once
// The address book "NoteUser.IFO" in the current directory: a compound file whose root
// holds one 512-byte stream per contact, named by its 20-hex-digit identifier. Each window
// and each sending session owns a store; the file is opened exclusively, so one at a time.
// No Qt; the owner's thread only.

#include "mail/core/MimeMessage.h"

#include "platform/CompoundFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mail {

// One contact as stored: zero-terminated GBK texts, every byte after a text zero, and the
// age as a little-endian 32-bit integer.
struct ContactRecord {
    char name[24];
    int32_t age;
    char sex[3];
    char homeAddress[129];
    char phone[21];
    char mobile[21];
    char fax[21];
    char email[41];
    char remark[248];
};
static_assert(sizeof(ContactRecord) == 512);
static_assert(offsetof(ContactRecord, age) == 24 && offsetof(ContactRecord, sex) == 28 &&
              offsetof(ContactRecord, homeAddress) == 31 && offsetof(ContactRecord, phone) == 160 &&
              offsetof(ContactRecord, mobile) == 181 && offsetof(ContactRecord, fax) == 202 &&
              offsetof(ContactRecord, email) == 223 && offsetof(ContactRecord, remark) == 264);

// A zeroed record.
ContactRecord EmptyContact();

// The text of a field, up to its first zero byte (or its end).
template <size_t N>
std::string FieldText(const char (&field)[N])
{
    size_t length = 0;
    while (length < N && field[length] != '\0') {
        ++length;
    }
    return std::string(field, length);
}

// Puts `text` into the field, cut to the field's width less one byte on a character
// boundary, zero-filled behind.
void SetFieldText(char* field, size_t size, std::string_view text);
template <size_t N>
void SetFieldText(char (&field)[N], std::string_view text)
{
    SetFieldText(field, N, text);
}

// What the store lists of a contact.
struct ContactEntry {
    std::string id;
    std::string name;
    std::string email;
    std::string fax;
    std::string phone;
};

// The picker's filter: the positions (from 0) of the entries whose name holds `text` (a
// byte-wise substring; every entry when it is empty), latest first, as rows inserted at the
// top of a list come out.
std::vector<size_t> FilterContactsByName(const std::vector<ContactEntry>& entries, std::string_view text);

class ContactStore {
public:
    static constexpr size_t kRecordSize = sizeof(ContactRecord);

    // "NoteUser.IFO" in the current directory, as the path is at this call.
    static std::string FilePath();

    // Opens the file, creating it when missing. On failure `notify` shows "打开文件错!" and
    // the store stays empty; every later operation fails.
    bool Open(const MailNotify& notify);
    bool IsOpen() const { return m_file.IsOpen(); }
    void Close();

    // Lists every stream of 512 bytes or more; shorter ones are deleted from the file.
    // 1 when the listing ran, 0 when the store is not open.
    int LoadContacts();
    const std::vector<ContactEntry>& Entries() const { return m_entries; }

    // 0 on success, 1 on failure, as the windows expect. Positions count from 1.
    int AppendContact(const ContactRecord& record);
    // A failure shows string 144 through `notify`.
    int RemoveContact(size_t position, const MailNotify& notify);
    int ReadContact(size_t position, ContactRecord& record) const;
    int WriteContact(const ContactRecord& record, size_t position);
    // False on success, true on failure (the sending session's convention).
    bool ReadContactById(std::string_view id, ContactRecord& record) const;

private:
    bool Save();
    static ContactEntry EntryOf(std::string id, const ContactRecord& record);

    platform::CompoundFile m_file;
    std::vector<ContactEntry> m_entries;
};

} // namespace mail
