// The passport rows saved per login (server, port and user of the current user record).
#include "KavloApp.h"

#include "terminal/assistants/DlgPassportInput.h"

#include <algorithm>
#include <cstring>

namespace {

// The key of a saved entry: server, user and port must all be equal for Matches to accept it.
struct Login {
    std::string server;
    std::string user;
    int32_t port = 0;
};

Login LoginOf(const MUL_KAVLO_INFO& record)
{
    // The record's server number is used as an array index, so it is first brought into range: -1
    // becomes 0 and kServerCount becomes kServerCount - 1.
    const int index = std::clamp<int>(record.ServerNo, 0, kServerCount - 1);
    const char* server = record.ServerName[index];
    return {std::string(server, strnlen(server, kTextLen)),
            std::string(record.UserName, strnlen(record.UserName, sizeof record.UserName)), record.ServerPort};
}

bool Matches(const PASSPORT_HISTORY& entry, const Login& login)
{
    return login.server == std::string(entry.serverName, strnlen(entry.serverName, sizeof entry.serverName)) &&
           login.user == std::string(entry.userName, strnlen(entry.userName, sizeof entry.userName)) &&
           login.port == entry.serverPort;
}

// A text into a fixed field of `capacity` bytes: at most capacity - 1 of them, NUL after.
void Store(char* field, size_t capacity, const std::string& text)
{
    // Clearing the whole field supplies the closing NUL and removes the rest of a longer old text.
    // An 8-byte field keeps 7 bytes of a 10-byte text. The capacity must be at least 1, or
    // capacity - 1 wraps.
    std::memset(field, 0, capacity);
    std::memcpy(field, text.data(), std::min(text.size(), capacity - 1));
}

} // namespace

PASSPORT_HISTORY* CKavloApp::PassportTable()
{
    if (!m_passportsLoaded) {
        // The flag is set before loading, so Load is called once, whatever comes of it, and later
        // calls keep the changes made in memory.
        m_passportsLoaded = true;
        CPassportHistory::Instance()->Load(m_passports.data());
    }
    return m_passports.data();
}

int CKavloApp::FillPassportDialog()
{
    CDlgPassportInput* dialog = CDlgPassportInput::Existing();
    if (!dialog)
        return 0;
    // The saver holds this object's address, so the application must outlive any call the dialog
    // makes to it. It is set even when there is no user record.
    dialog->SetHistorySaver([this](const std::vector<std::string>& rows) { SavePassportHistory(rows); });
    if (const MUL_KAVLO_INFO* record = CurrentUserRecord()) {
        const Login login = LoginOf(*record);
        PASSPORT_HISTORY* table = PassportTable();
        // The loop does not stop at the first match; the rows of each matching entry are handed to
        // the dialog in table order.
        for (int i = 0; i < kPassportEntries; ++i) {
            if (Matches(table[i], login))
                dialog->LoadRows(table[i].rows);
        }
    }
    return dialog->ShowRows();
}

void CKavloApp::SavePassportHistory(const std::vector<std::string>& rows)
{
    PASSPORT_HISTORY* table = PassportTable();
    if (const MUL_KAVLO_INFO* record = CurrentUserRecord()) {
        const Login login = LoginOf(*record);
        PASSPORT_HISTORY* const end = table + kPassportEntries;
        PASSPORT_HISTORY* entry = std::find_if(table, end, [&](const PASSPORT_HISTORY& e) { return Matches(e, login); });
        if (entry != end) {
            Store(entry->serverName, sizeof entry->serverName, login.server);
            entry->rows = rows;
        } else {
            // A login not yet in the table takes the first entry whose server and user names are
            // both empty. When there is none, the new rows are not kept and the older entries stay
            // as they are.
            entry = std::find_if(table, end, [](const PASSPORT_HISTORY& e) { return e.serverName[0] == 0 && e.userName[0] == 0; });
            if (entry != end) {
                Store(entry->serverName, sizeof entry->serverName, login.server);
                Store(entry->userName, sizeof entry->userName, login.user);
                entry->serverPort = login.port;
                entry->rows = rows;
            }
        }
    }
    // The table is written in every case, also when there is no user record and nothing in it
    // changed.
    CPassportHistory::Instance()->Save(table);
}
