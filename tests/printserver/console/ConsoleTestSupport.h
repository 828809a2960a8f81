#pragma once
// What the console's tests share: its bus names and a program folder holding the ticketing
// data peer as "IssueLedger".

#include "support/TestSupport.h"

#include <QString>

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace consoletest {

inline const QString kBus = QStringLiteral("BrimquellPrinterServerConsole.BrimquellPrinterServer");
inline const QString kPath = QStringLiteral("/BrimquellPrinterServer");
inline const QString kInterface = QStringLiteral("BrimquellPrinterServerConsole.IPrinterServer");

// A fresh program folder with the peer in it; its path.
inline std::string ProgramFolderWithLedger()
{
    const std::string folder = testsupport::UseTempProgramFolder();
    const std::string ledger = folder + "/IssueLedger";
    std::filesystem::copy_file(testsupport::SourceDir() + "/tests/peers/ledger/issue_ledger.py", ledger);
    chmod(ledger.c_str(), 0755);
    return folder;
}

// The console's private folder of job files and log.
inline std::string JobFolder()
{
    return testsupport::TempRoot() + "/config/Brimquell/PrintServerConsole";
}

// The print configuration the console reads ("PrintConfig.ini"), written before it starts.
inline void WritePrintConfig(const std::string& text)
{
    testsupport::WriteFile(testsupport::TempRoot() + "/config/Brimquell/PrintConfig.ini", text);
}

inline std::string LogFile()
{
    return JobFolder() + "/BrimquellPrinterServerConsole.log";
}

} // namespace consoletest
