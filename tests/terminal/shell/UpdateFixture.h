#pragma once
// What the update tests share: a program folder with the installed version 3.9.8.10, the
// scripted update service it trusts, and a standard update 3.9.9.0 of three files (one with
// NUL bytes, one in a subfolder) that the service publishes.

#include "ShellTestSupport.h"

#include "peers/UpdateService.h"
#include "platform/Profile.h"
#include "platform/Resources.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace updatetest {

using namespace std::string_literals;

inline const std::string kBinary = "MZ\0\0\x01\x02\0tail"s;
inline const std::string kDetail = "修正了若干问题";  // UTF-8 as the service sends it

inline std::string Installed() { return shelltest::ProgramFolder() + "/UpdateCache.ini"; }
inline std::string CacheFolder() { return shelltest::ProgramFolder() + "/UpdateCache"; }
inline std::string CacheIni() { return CacheFolder() + "/UpdateCache.ini"; }
inline std::string Value(const char* section, const char* key, const std::string& file)
{
    return platform::ReadProfileString(section, key, "", file);
}

class UpdateTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::LoadLanguageModule("KavloCn"));
        testsupport::WriteFile(Installed(), "[Version]\r\nClientVersion=3.9.8.10\r\nBuildDate=20240101\r\n");
        m_service.InstallInto(shelltest::ProgramFolder());
        m_service.SetVersion("3.9.9.0", "false", "20261201", kDetail);
    }
    // The standard update, published with `signing`.
    void PublishStandard(testpeers::UpdateService::Signing signing = testpeers::UpdateService::Signing::Good)
    {
        m_service.AddFile("/files/3.9.9.0/Kavlo3", kBinary);
        m_service.AddFile("/files/3.9.9.0/data/airports.txt", "PEK,Beijing\r\n");
        m_service.AddFile("/files/3.9.9.0/libKavlo.so", "\0\0\0"s);
        m_service.Publish("/files/3.9.9.0", signing);
    }

    testpeers::UpdateService m_service;
};

} // namespace updatetest
