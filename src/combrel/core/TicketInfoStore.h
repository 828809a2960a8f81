#pragma once
// The ticket records of batch runs, kept on disk beside the program so they outlive it: one
// file per record, encrypted in "TicketInfo" (read back for reprints), plain in "ErrorFiles"
// (for the agent to read). A record file holds seven lines: ticket number, PNR, fare, result,
// "0"/"1" for printed, document, receipt number; an empty text is stored as "*EMPTY*".
// Only the user-interface thread uses the store.

#include "combrel/core/Encoder.h"
#include "combrel/core/RunRecords.h"

#include <string>
#include <string_view>

class CTicketInfoStore {
public:
    // Created on first use, with its folders; lives until the program ends.
    static CTicketInfoStore* GetInstance();

    // A record's file name is its ticket number, or its PNR when that is empty. Names come
    // from the pipe, the host and other desktops: only 1-20 letters, digits and "-" are taken.
    static bool IsSafeRecordName(std::string_view name);

    bool SaveTicketInfo(const TicketJob& record);
    bool SaveErrorFile(const TicketJob& record);
    // Reads the record named by the key's ticket number (or PNR) into `out`.
    bool LoadTicketInfo(const TicketJob& key, TicketJob& out);
    bool LoadErrorFile(const TicketJob& key, TicketJob& out);
    // Deletes the record's file, or, when that is missing, the one under the other spelling of
    // its ticket number (781-1234567890 for 7811234567890 and back); `pnr` names the file of a
    // record without a ticket number. True when a file went.
    bool DeleteTicketInfo(const TicketJob& record, const std::string& pnr);
    bool DeleteErrorFile(const TicketJob& record, const std::string& pnr);

    const std::string& TicketInfoFolder() const { return m_ticketInfoPath; }
    const std::string& ErrorFilesFolder() const { return m_errorFilesPath; }

    CTicketInfoStore(const CTicketInfoStore&) = delete;
    CTicketInfoStore& operator=(const CTicketInfoStore&) = delete;

private:
    CTicketInfoStore();

    void EnsureFolders();
    bool WriteRecord(const TicketJob& record, const std::string& folder, bool encrypt);
    bool ReadRecord(const TicketJob& key, TicketJob& out, const std::string& folder, bool encrypted);
    bool DeleteRecordFile(const TicketJob& record, const std::string& name, const std::string& folder);
    static void MarkEmptyFields(TicketJob& record);
    static void ClearEmptyMarks(TicketJob& record);
    std::string EncryptField(const std::string& text);
    std::string DecryptField(const std::string& text);

    std::string m_ticketInfoPath;
    std::string m_errorFilesPath;
    Encoder m_encoder;
};

// Drops the store so the next use builds it in the current program folder.
void ResetTicketInfoStoreForTests();
