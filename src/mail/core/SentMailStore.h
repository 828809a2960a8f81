#pragma once
// The sent-mail store "SendMail.IFO" in the current directory: a compound file whose root
// holds one storage per filed message, named by its 20-hex-digit identifier, with six
// streams written in this order: "Date", "MAILFROM" (the first To address), "CC",
// "Subject", "Content", "Attach". The file is held exclusively, only during one operation
// or from a listing until the next operation. No Qt; the owner's thread only.

#include "mail/core/MimeMessage.h"

#include "platform/CompoundFile.h"

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace mail {

struct SentMailEntry {
    std::string recipient;
    std::string subject;
    std::string date;
    std::string size;  // the six streams' bytes together, in decimal
    std::string id;
};

// The message last read.
struct SentMail {
    std::string body;
    std::string attachments;  // each path followed by ";"
    std::string cc;           // each address followed by ";"
    std::string recipient;
    std::string subject;
};

// The sent-mail window's searches, by the item chosen in its list.
enum class SentMailColumn { Recipient, Subject, Date };

// Positions (from 0) of the entries the search keeps, in store order: the recipient or the
// date holding `query`; for the subject, subjects holding the query without its blanks, and
// every empty subject. An empty query keeps every entry. Byte-wise substring tests.
std::vector<size_t> FilterSentMail(const std::vector<SentMailEntry>& entries, SentMailColumn column,
                                   std::string_view query);

// "a;b;" of a list of texts, and the list of such a text (its parts before each ";").
std::string JoinWithSemicolons(const std::vector<std::string>& items);
std::vector<std::string> SplitAtSemicolons(std::string_view text);

class SentMailStore {
public:
    // "SendMail.IFO" in the current directory, as the path is at this call.
    static std::string FilePath();

    // Files a message with the time of `now`; false on any storage error (the caller shows
    // "保存邮件错（不影响使用）!").
    bool FileSentMail(const std::string& to, const std::vector<std::string>& cc, const std::string& subject,
                      const std::vector<std::string>& attachments, const std::string& body,
                      std::time_t now = std::time(nullptr));

    // Lists every message that reads; the file stays held until the next operation or
    // Release. A file that cannot be opened shows "打开文件错!".
    bool LoadSentMail(const MailNotify& notify);
    const std::vector<SentMailEntry>& Entries() const { return m_entries; }

    // Reads one message into Last(); "读取邮件错!" on failure.
    bool ReadSentMail(std::string_view id, const MailNotify& notify);
    const SentMail& Last() const { return m_last; }

    // Deletes one message; "打开邮件错!" on failure. The listed entry goes too.
    bool RemoveSentMail(std::string_view id, const MailNotify& notify);

    void Release();

private:
    bool OpenRoot();

    platform::CompoundFile m_file;
    std::vector<SentMailEntry> m_entries;
    SentMail m_last;
};

} // namespace mail
