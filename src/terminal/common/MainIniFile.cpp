#include "terminal/common/MainIniFile.h"

#include "platform/Paths.h"
#include "platform/Profile.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr char kIniFileName[] = "Kavlo3.ini";
constexpr char kYes[] = "Yes";
constexpr char kNo[] = "No";
constexpr uint32_t kOptionBufferSize = 260;

CMainIniFile* g_instance = nullptr;
bool g_exitCleanupRegistered = false;

} // namespace

std::string MainIniFilePath()
{
    return platform::ProgramFile(kIniFileName);
}

bool IsIniOptionOn(std::string_view value)
{
    return value == kYes;
}

bool ReadIniOption(const char* section, const char* key, bool defaultOn, const std::string& fileName)
{
    char buffer[kOptionBufferSize] = {};
    platform::GetPrivateProfileString(section, key, defaultOn ? kYes : kNo, buffer, sizeof buffer,
                                      fileName.c_str());
    return IsIniOptionOn(buffer);
}

void WriteIniOption(const char* section, const char* key, bool on, const std::string& fileName)
{
    platform::WritePrivateProfileString(section, key, on ? kYes : kNo, fileName.c_str());
}

CMainIniFile::CMainIniFile() : m_path(MainIniFilePath()) {}

CMainIniFile* CMainIniFile::Instance()
{
    if (!g_instance) {
        g_instance = new CMainIniFile();
        if (!g_exitCleanupRegistered) {
            g_exitCleanupRegistered = true;
            std::atexit(&CMainIniFile::ReleaseInstance);
        }
    }
    return g_instance;
}

void CMainIniFile::ReleaseInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

void ResetMainIniFileForTests()
{
    CMainIniFile::ReleaseInstance();
}

bool CMainIniFile::IsRightBarVisible() const
{
    return ReadIniOption("BarVisible", "RightBar", true, m_path);
}

void CMainIniFile::SetRightBarVisible(bool visible)
{
    WriteIniOption("BarVisible", "RightBar", visible, m_path);
}
