#pragma once
// What the console's tests share: its bus names and a program folder holding the ticketing
// data peer as "IssueLedger".

#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "printserver/common/qt/PrintFrameParts.h"
#include "printserver/console/ConsoleApp.h"
#include "support/TestSupport.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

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

// The console in the test's own process, started by Start() once the test has set it up.
class InProcessConsole : public testing::Test {
protected:
    void SetUp() override { m_program = ProgramFolderWithLedger(); }
    void TearDown() override
    {
        if (m_app) {
            m_app->ExitInstance();
        }
    }
    void Start()
    {
        m_app = std::make_unique<CConsoleApp>(QStringList{QStringLiteral("console")});
        ASSERT_TRUE(m_app->InitInstance());
        m_frame = m_app->MainFrame();
    }
    std::string Pane(int index) const { return m_frame->StatusPanes()->PaneText(index).toStdString(); }
    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& box : m_boxes.Shown()) {
            texts.push_back(platform::GbkToUtf8(box.text));
        }
        return texts;
    }

    std::string m_program;
    platform::MessageBoxScript m_boxes;
    std::unique_ptr<CConsoleApp> m_app;
    CMainFrame* m_frame = nullptr;
};

} // namespace consoletest
