#include "mail/core/SentMailStore.h"

#include "mail/core/MailTexts.h"
#include "mail/core/ShortGuid.h"

#include "platform/Paths.h"

#include <filesystem>

namespace mail {

namespace {

constexpr const char* kStreams[] = {"Date", "MAILFROM", "CC", "Subject", "Content", "Attach"};

std::string WithoutBlanks(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c != ' ') {
            out += c;
        }
    }
    return out;
}

std::string FilingDate(std::time_t now)
{
    std::tm local{};
    localtime_r(&now, &local);
    char text[128];
    const size_t length = std::strftime(text, sizeof text, MailText(kTextFilingDateFormat).c_str(), &local);
    return std::string(text, length);
}

void Notify(const MailNotify& notify, int id)
{
    if (notify) {
        notify(MailText(id));
    }
}

} // namespace

std::vector<size_t> FilterSentMail(const std::vector<SentMailEntry>& entries, SentMailColumn column,
                                   std::string_view query)
{
    std::vector<size_t> rows;
    const std::string compact = WithoutBlanks(query);
    for (size_t i = 0; i < entries.size(); ++i) {
        const SentMailEntry& e = entries[i];
        bool keep = query.empty();
        switch (column) {
        case SentMailColumn::Recipient: keep = keep || e.recipient.find(query) != std::string::npos; break;
        case SentMailColumn::Subject:
            keep = keep || e.subject.empty() || e.subject.find(compact) != std::string::npos;
            break;
        case SentMailColumn::Date: keep = keep || e.date.find(query) != std::string::npos; break;
        }
        if (keep) {
            rows.push_back(i);
        }
    }
    return rows;
}

std::string JoinWithSemicolons(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items) {
        text += item + ";";
    }
    return text;
}

std::vector<std::string> SplitAtSemicolons(std::string_view text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t end = text.find(';'); end != std::string_view::npos; end = text.find(';', start)) {
        parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string SentMailStore::FilePath()
{
    return platform::JoinPath(std::filesystem::current_path().string(), "SendMail.IFO");
}

bool SentMailStore::OpenRoot()
{
    if (m_file.IsOpen()) {
        return true;
    }
    if (!m_file.Open(FilePath())) {
        return false;
    }
    // A file read back lists elements by name; the next write keeps each message's streams
    // in the order they were filed in.
    for (const platform::CompoundStorage::Element& element : m_file.Root().Elements()) {
        if (platform::CompoundStorage* message = element.isStorage ? m_file.Root().Storage(element.name) : nullptr) {
            for (const char* stream : kStreams) {
                if (std::string* bytes = message->Stream(stream)) {
                    std::string kept = std::move(*bytes);
                    message->PutStream(stream, std::move(kept));
                }
            }
        }
    }
    return true;
}

void SentMailStore::Release()
{
    m_file.Close();
}

bool SentMailStore::FileSentMail(const std::string& to, const std::vector<std::string>& cc,
                                 const std::string& subject, const std::vector<std::string>& attachments,
                                 const std::string& body, std::time_t now)
{
    if (!OpenRoot()) {
        return false;
    }
    platform::CompoundStorage& message = m_file.Root().PutStorage(MakeShortGuid());
    const std::string contents[] = {FilingDate(now), to, JoinWithSemicolons(cc), subject, body,
                                    JoinWithSemicolons(attachments)};
    for (size_t i = 0; i < std::size(kStreams); ++i) {
        message.PutStream(kStreams[i], contents[i]);
    }
    const bool ok = m_file.Commit();
    Release();
    return ok;
}

bool SentMailStore::LoadSentMail(const MailNotify& notify)
{
    m_entries.clear();
    if (!OpenRoot()) {
        Notify(notify, kTextOpenFileFailed);
        return false;
    }
    const platform::CompoundStorage& root = m_file.Root();
    for (const platform::CompoundStorage::Element& element : root.Elements()) {
        const platform::CompoundStorage* message = element.isStorage ? root.Storage(element.name) : nullptr;
        if (!message) {
            continue;
        }
        const std::string* recipient = message->Stream("MAILFROM");
        const std::string* subject = message->Stream("Subject");
        const std::string* date = message->Stream("Date");
        if (!recipient || !subject || !date) {
            continue;
        }
        size_t size = 0;
        for (const char* stream : kStreams) {
            if (const std::string* bytes = message->Stream(stream)) {
                size += bytes->size();
            }
        }
        m_entries.push_back({*recipient, *subject, *date, std::to_string(size), element.name});
    }
    return true;
}

bool SentMailStore::ReadSentMail(std::string_view id, const MailNotify& notify)
{
    const platform::CompoundStorage* message = OpenRoot() ? m_file.Root().Storage(id) : nullptr;
    const std::string* parts[5] = {};
    if (message) {
        const char* names[] = {"Content", "CC", "Attach", "MAILFROM", "Subject"};
        for (size_t i = 0; i < 5; ++i) {
            parts[i] = message->Stream(names[i]);
        }
    }
    const bool ok = message && parts[0] && parts[1] && parts[2] && parts[3] && parts[4];
    if (ok) {
        m_last = SentMail{*parts[0], *parts[2], *parts[1], *parts[3], *parts[4]};
    }
    Release();
    if (!ok) {
        Notify(notify, kTextReadMailFailed);
    }
    return ok;
}

bool SentMailStore::RemoveSentMail(std::string_view id, const MailNotify& notify)
{
    bool ok = OpenRoot() && m_file.Root().Remove(id) && m_file.Commit();
    Release();
    if (!ok) {
        Notify(notify, kTextOpenMailFailed);
        return false;
    }
    std::erase_if(m_entries, [&](const SentMailEntry& e) { return e.id == id; });
    return true;
}

} // namespace mail
