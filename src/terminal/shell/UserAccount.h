#pragma once
// CUserAccount: one user slot of the main frame: the user's four settings records, the
// per-session texts and command histories that come back when the user signs in again, the
// sign-in flags, and the user's session work logs ("HistoryLog/<user>_Session<n>Log.txt" in
// the program folder: a "HISTORYLOG:<version>|<date>" header, then one scrambled line per
// logged line, capped at the newest 99 lines on a rewrite). Plain value class; UI thread.
// Also the remembered index of the current user (Kavlo3.ini, or the record file of old
// versions).

#include "platform/MessageTarget.h"
#include "settings/SetupStore.h"

#include <map>
#include <string>
#include <vector>

constexpr int kAccountSessions = 32;

class CUserAccount {
public:
    CUserAccount();

    // TRUE while a switch to this account runs, else both UserName and Password set.
    bool HasCredentials() const;
    // TRUE while a switch to this account runs, else the signed-in flag.
    bool IsSignedIn() const;
    void SetSignedIn(int on) { m_signedIn = on; }
    void SetCredentialsComplete(int on) { m_credentialsComplete = on; }
    void SetSwitchInProgress(int on) { m_switchInProgress = on; }
    int CredentialsComplete() const { return m_credentialsComplete; }
    bool IsSwitchInProgress() const { return m_switchInProgress != 0; }

    // Copies each record into its place and sets credentials complete from name and password.
    void AssignRecords(const MUL_KAVLO_INFO& login, const PROXY_INFO& proxy, const MAIL_INFO& mail,
                       const DB_INFO& db);
    // Whether the user the settings library has selected has a name and a password: 0-2 in
    // `users`, 3 up to further-count + 2 in `further`; false for any other index.
    static bool SelectedUserHasCredentials(const MULTI_USER_INFOS& users,
                                           const std::vector<EXTERNAL_USER_INFO>& further);

    // When the settings library has `index` selected, takes that user's records from it; the
    // result says whether the selected user has a name and a password.
    bool LoadSelectedUser(int& index, const MULTI_USER_INFOS& users, const std::vector<EXTERNAL_USER_INFO>& further);
    // Makes sure this account (user `index`) can sign in, opening the settings sheet over
    // `owner` when it cannot (or, signed in, to change it with `sessionCount` sessions).
    // OK saves the configuration and takes the user back (`index` may move to the last further
    // user); Cancel gives the settings library what the record file held, sends 1405 to
    // `owner` and sets `cancelled`. `accepted` tells which; untouched without a sheet.
    struct SheetHost {
        platform::TargetId owner = platform::kNoTarget;
        int sessionCount = 0;
        int activeSession = 0;
    };
    bool EnsureCredentials(int& index, bool& accepted, const SheetHost& host, bool& cancelled);

    // The user id and office id the statistics upload names (GBK; empty until set).
    const std::string& UserId() const { return m_userId; }
    const std::string& OfficeId() const { return m_officeId; }
    void SetIds(const std::string& userId, const std::string& officeId)
    {
        m_userId = userId;
        m_officeId = officeId;
    }

    EXTERNAL_USER_INFO& Records() { return m_records; }
    const EXTERNAL_USER_INFO& Records() const { return m_records; }

    // --- session texts and work logs ---
    // Logs one exchange into the log of `session` (0-31); statement replies, texts with
    // "SESSION PATH DOWN" and empty lines are not written. File errors end it silently.
    void WriteSessionLog(const std::string& text, int session);
    // The readable content of one log; false for a bad session, a missing file or a log
    // without a "version|date" header (`text` then holds the file as stored).
    bool ReadSessionLog(std::string& text, int session) const;
    void LoadSessionLogs();
    void LoadSessionTexts();
    void ClearSessionTexts();
    // "<program>/HistoryLog/<user>_Session<n>Log.txt"; the name part cannot leave the folder.
    std::string SessionLogPath(int session) const;

    const std::string& SessionText(int session) const { return m_sessionTexts[session]; }
    std::vector<std::string>& CommandHistory(int session) { return m_histories[session]; }
    int& FlagWord(int session) { return m_flagWords[session]; }
    int FirstShowPending() const { return m_firstShow; }
    void SetFirstShowPending(int on) { m_firstShow = on; }
    bool HasCachedLog(int session) const { return m_cachedLines.count(session) != 0; }

private:
    std::string FreshHeader() const;

    EXTERNAL_USER_INFO m_records;
    std::string m_userId;
    std::string m_officeId;
    std::string m_sessionTexts[kAccountSessions];
    std::vector<std::string> m_histories[kAccountSessions];
    int m_flagWords[kAccountSessions];
    int m_credentialsComplete = 0;
    int m_signedIn = 0;
    int m_switchInProgress = 0;
    int m_firstShow = 1;
    std::map<int, std::string> m_logDates;
    std::map<int, std::string> m_logVersions;
    std::map<int, std::vector<std::string>> m_cachedLines;
};

// TRUE when user name, password, server number, port, proxy use, proxy name or its first port
// differ.
bool UserRecordsDiffer(const EXTERNAL_USER_INFO& a, const EXTERNAL_USER_INFO& b);

// [MUSERINFO] CurIndex of Kavlo3.ini in the program folder.
void SaveCurrentUserIndex(int index);
// From Kavlo3.ini, or for a record file older than 3.9.8.7 from its "CurUserIndex" record
// (an empty record leaves `index` as it was). No path: "kavlo.cfg" in the data folder.
void LoadCurrentUserIndex(int& index, const char* recordFile = nullptr);
