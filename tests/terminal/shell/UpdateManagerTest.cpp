// The update download against the scripted update service: the requests as the service sees
// them, the cache the download leaves, and every road on which nothing may be offered.
#include "UpdateFixture.h"

#include "terminal/shell/UpdateFiles.h"
#include "terminal/shell/UpdateManager.h"

#include "platform/MessageTarget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <utility>
#include <vector>

namespace {

using namespace updatetest;
using testpeers::UpdateService;

// A window of its own that records the notices of a download.
class NoticeWindow {
public:
    NoticeWindow()
    {
        m_target = platform::RegisterTarget(
            "UpdateNotices",
            [this](uint32_t message, platform::WParam kind, platform::LParam text) -> platform::LResult {
                if (message == CUpdateManager::WM_UPDATE_NOTIFY) {
                    m_notices.emplace_back(static_cast<int>(kind), reinterpret_cast<char*>(text));
                    platform::FreeMessageBlock(reinterpret_cast<char*>(text));
                }
                return 0;
            },
            m_queue);
    }
    ~NoticeWindow() { platform::UnregisterTarget(m_target); }
    platform::TargetId Target() const { return m_target; }
    const std::vector<std::pair<int, std::string>>& Notices()
    {
        m_queue.ProcessPending();
        return m_notices;
    }
    bool Has(int kind, const std::string& text)
    {
        for (const auto& [k, t] : Notices()) {
            if (k == kind && t.find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    std::string Log()
    {
        std::string out;
        for (const auto& [kind, text] : Notices())
            out += std::to_string(kind) + " " + text + "\n";
        return out;
    }

private:
    platform::QueueDispatcher m_queue;
    platform::TargetId m_target = platform::kNoTarget;
    std::vector<std::pair<int, std::string>> m_notices;
};

class UpdateDownload : public UpdateTest {
protected:
    bool Download(const std::string& account = "GUEST")
    {
        CUpdateManager manager;
        manager.SetNotifyWindow(m_window.Target());
        manager.SetAccount(account);
        return manager.DownloadUpdate();
    }
    NoticeWindow m_window;
};

TEST_F(UpdateDownload, RequestsNameTheInstalledVersionAndTheAccountEncoded)
{
    std::string version;
    const auto here = std::filesystem::current_path();
    {
        CUpdateManager manager;
        manager.SetAccount("GUEST");
        ASSERT_TRUE(manager.CheckVersion(version));
        EXPECT_EQ(manager.ForceUpdate(), "false");
        EXPECT_EQ(manager.BuildDate(), "20261201");
        EXPECT_EQ(manager.Detail(), platform::Utf8ToGbk(kDetail));
    }
    EXPECT_EQ(version, "3.9.9.0");
    EXPECT_EQ(std::filesystem::current_path(), here);  // the process's folder stays
    {
        CUpdateManager manager;
        manager.SetAccount("A&B");
        ASSERT_TRUE(manager.CheckVersion(version));
    }
    const auto requests = m_service.ApiRequests("getUpdateVersionDetail");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/api/?action=getUpdateVersionDetail&clientVersion=3.9.8.10&KavloAccount=GUEST");
    EXPECT_EQ(requests[0].Header("User-Agent"), "brimquell-kavlo-update");
    EXPECT_EQ(requests[1].query, "action=getUpdateVersionDetail&clientVersion=3.9.8.10&KavloAccount=A%26B");

    // A failed request is told; the details stay as they were.
    testsupport::WriteFile(shelltest::ProgramFolder() + "/KavloUpdate.ini",
                           "[Server]\r\nHost=127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort()) + "\r\n");
    CUpdateManager down;
    EXPECT_FALSE(down.CheckVersion(version));
    EXPECT_EQ(version, "");
}

TEST_F(UpdateDownload, AHostWithoutSchemeGetsHttpAndASchemeIsKept)
{
    const std::pair<const char*, const char*> cases[] = {
        {"example.test:8080/upd", "http://example.test:8080/upd"},
        {"HTTP://example.test", "HTTP://example.test"},
        {"https://example.test/upd", "https://example.test/upd"},
        {"Https://example.test", "Https://example.test"},
    };
    for (const auto& [host, server] : cases) {
        testsupport::WriteFile(shelltest::ProgramFolder() + "/KavloUpdate.ini", "[Server]\r\nHost="s + host + "\r\n");
        CUpdateManager manager;
        EXPECT_EQ(manager.Server(), server) << host;
    }
}

TEST(UpdateUrlEncode, KeepsTheUnreservedSetAndCodesTheRest)
{
    const std::pair<std::string, std::string> cases[] = {
        {"d/a b&c.e", "d/a+b%26c.e"},
        {"AZaz09-_.!~*'()/", "AZaz09-_.!~*'()/"},
        {"100%?=#", "100%25%3F%3D%23"},
        {"\xC4\xE3\x01", "%C4%E3%01"},
    };
    for (const auto& [text, encoded] : cases)
        EXPECT_EQ(CUpdateManager::UrlEncode(text), encoded) << text;
}

TEST(UpdateEntries, TheLocalPathStartsAtTheFirstSlashFromIndexSevenAndMustStayInside)
{
    struct Case {
        const char* entry;
        std::string local;
        bool inside;
    };
    const Case cases[] = {
        {"/files/3.9.9.0/bin/Kavlo3", "/bin/Kavlo3", true},
        {"/abcdef/x.txt", "/x.txt", true},                 // the "/" at index 7 itself
        {"/files/3.9.9.0//a\\b.txt", "/a/b.txt", true},  // "\" and doubled "/" fold
        {"/files/3.9.9.0/说明.txt", platform::Utf8ToGbk("/说明.txt"), true},
        {"/a/b.txt", "", false},                            // no "/" at index 7 or later
        {"/files/3.9.9.0/../../evil", "/../../evil", false},
        {"/files/3.9.9.0/a/..\\..\\evil", "/a/../../evil", false},
        {"/files/3.9.9.0/", "/", false},
    };
    for (const Case& c : cases) {
        const std::string local = kavloupdate::EntryLocalPath(c.entry);
        EXPECT_EQ(local, c.local) << c.entry;
        EXPECT_EQ(kavloupdate::StaysInside(local), c.inside) << c.entry;
    }
    EXPECT_FALSE(kavloupdate::StaysInside("/a\0b"s));
    EXPECT_EQ(kavloupdate::InsideFolder("/p/UpdateCache/", "/./a//b"), "/p/UpdateCache/a/b");
    EXPECT_EQ(kavloupdate::InsideFolder("/p/UpdateCache/", "/x/../../y"), "");
}

TEST_F(UpdateDownload, AFullDownloadLeavesTheFilesAndTheirListThenTheVersionLast)
{
    PublishStandard();
    ASSERT_TRUE(Download()) << m_window.Log();
    EXPECT_EQ(testsupport::ReadFile(CacheFolder() + "/Kavlo3"), kBinary);
    EXPECT_EQ(testsupport::ReadFile(CacheFolder() + "/data/airports.txt"), "PEK,Beijing\r\n");
    EXPECT_EQ(testsupport::ReadFile(CacheFolder() + "/libKavlo.so"), "\0\0\0"s);
    EXPECT_EQ(testsupport::ReadFile(CacheFolder() + "/UpdateInfo.txt"), platform::Utf8ToGbk(kDetail));
    EXPECT_EQ(Value("Files", "TotalCount", CacheIni()), "5");
    const char* listed[] = {"/Kavlo3", "/data/airports.txt", "/libKavlo.so", "/UpdateManifest.txt", "/UpdateManifest.sig"};
    for (int key = 1; key <= 5; ++key)
        EXPECT_EQ(Value("Files", std::to_string(key).c_str(), CacheIni()), listed[key - 1]);
    EXPECT_EQ(Value("Version", "ForceUpdate", CacheIni()), "false");
    EXPECT_EQ(Value("Version", "BuildDate", CacheIni()), "20261201");
    EXPECT_EQ(Value("Version", "ClientVersion", CacheIni()), "3.9.9.0");
    // The cache's own file: ClientVersion is its last line, written once all else stood.
    const std::string ini = testsupport::ReadFile(CacheIni());
    EXPECT_GT(ini.find("ClientVersion=3.9.9.0"), ini.find("BuildDate=")) << ini;

    const auto notices = m_window.Notices();
    ASSERT_FALSE(notices.empty());
    EXPECT_TRUE(m_window.Has(0, "Client version: 3.9.8.10, update version: 3.9.9.0"));
    EXPECT_TRUE(m_window.Has(0, "Fetch 5 update files"));
    EXPECT_TRUE(m_window.Has(0, platform::Utf8ToGbk("Download update file：/data/airports.txt")));
    EXPECT_EQ(notices.back(), std::make_pair(2, platform::Utf8ToGbk("升级完成")));
    EXPECT_EQ(m_service.Server().RequestsTo("/files/3.9.9.0/Kavlo3").size(), 1u);
}

TEST_F(UpdateDownload, AVersionAlreadyInstalledOrDownloadedFetchesNothing)
{
    PublishStandard();
    for (const char* where : {"installed", "downloaded"}) {
        testsupport::WriteFile(CacheFolder() + "/old.txt", "kept");
        testsupport::WriteFile(CacheIni(), "[Version]\r\nClientVersion=3.9.7.0\r\n");
        m_service.SetVersion(where == "installed"s ? "3.9.8.10" : "3.9.7.0", "false", "", "");
        EXPECT_FALSE(Download()) << where;
        EXPECT_EQ(testsupport::ReadFile(CacheFolder() + "/old.txt"), "kept") << where;
    }
    EXPECT_TRUE(m_service.ApiRequests("getUpdateFiles").empty());
    EXPECT_TRUE(m_service.Server().RequestsTo("/files/3.9.9.0/Kavlo3").empty());
}

TEST_F(UpdateDownload, AnEntryWithoutAPathOrLeavingTheCacheStopsTheDownload)
{
    const std::pair<const char*, const char*> cases[] = {
        {"no slash from index 7", "/a/b.txt"},
        {"dot-dot", "/files/3.9.9.0/../../evil.txt"},
        {"dot-dot written with backslashes", "/files/3.9.9.0/sub\\..\\..\\..\\evil.txt"},
    };
    for (const auto& [name, entry] : cases) {
        testpeers::UpdateService service;
        service.InstallInto(shelltest::ProgramFolder());
        service.SetVersion("3.9.9.0", "false", "20261201", "notes");
        service.AddFile("/files/3.9.9.0/first.txt", "first");
        service.Publish("/files/3.9.9.0");
        service.AddBareEntry(entry, "planted");  // listed last, after the signed files
        EXPECT_FALSE(Download()) << name;
        EXPECT_EQ(Value("Version", "ClientVersion", CacheIni()), "") << name;
        EXPECT_EQ(testsupport::ReadFile(CacheFolder() + "/first.txt"), "first") << name;
        for (const auto& file : std::filesystem::recursive_directory_iterator(testsupport::TempRoot()))
            EXPECT_NE(file.path().filename(), "evil.txt") << name << ": " << file.path();
    }
    EXPECT_FALSE(m_window.Has(2, ""));
}

TEST_F(UpdateDownload, AnUpdateNotSignedByTheTrustedKeyIsNeverMarkedComplete)
{
    struct Case {
        const char* name;
        UpdateService::Signing signing;
        bool changeFile;
        bool removeKey;
        const char* named;  // the file the log line names
    };
    const Case cases[] = {
        {"signed by another key", UpdateService::Signing::OtherKey, false, false, "/UpdateManifest.txt: the signature"},
        {"no signature", UpdateService::Signing::NoSignature, false, false, "UpdateManifest.sig"},
        {"a file changed after signing", UpdateService::Signing::Good, true, false, "/data/airports.txt: its digest"},
        {"no trusted key", UpdateService::Signing::Good, false, true, "KavloUpdate.pub"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testpeers::UpdateService service;
        service.InstallInto(shelltest::ProgramFolder());
        service.SetVersion("3.9.9.0", "false", "20261201", "notes");
        service.AddFile("/files/3.9.9.0/Kavlo3", kBinary);
        service.AddFile("/files/3.9.9.0/data/airports.txt", "PEK,Beijing\r\n");
        service.Publish("/files/3.9.9.0", c.signing);
        if (c.changeFile)
            service.ChangeFile("/files/3.9.9.0/data/airports.txt", "PEK,Peking\r\n");
        if (c.removeKey)
            std::filesystem::remove(shelltest::ProgramFolder() + "/KavloUpdate.pub");
        NoticeWindow window;
        CUpdateManager manager;
        manager.SetNotifyWindow(window.Target());
        EXPECT_FALSE(manager.DownloadUpdate());
        EXPECT_EQ(Value("Version", "ClientVersion", CacheIni()), "");
        EXPECT_FALSE(window.Has(2, ""));
        EXPECT_TRUE(window.Has(0, std::string("Update files refused: ")) && window.Has(0, c.named)) << window.Log();
    }
}

TEST_F(UpdateDownload, OfTwoProcessesStartingAtOnceOneDownloadsAndTheOtherEndsAtOnce)
{
    PublishStandard();
    m_service.HoldVersionAnswers();
    const std::string probe = KAVLO_UPDATE_RACE_PROBE;
    testsupport::ProgramProcess first(testsupport::ProgramStart{probe});
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_service.VersionRequestsArrived() == 1; }));
    // The first holds the lock, waiting for its answer: the second finds it taken.
    const testsupport::ProgramRun second = testsupport::RunProgram({probe});
    EXPECT_EQ(second.exitCode, 3) << second.out << second.err;
    EXPECT_EQ(second.out, "busy\n");
    m_service.Release();
    EXPECT_EQ(first.Wait(std::chrono::seconds(20)), 0);
    EXPECT_EQ(m_service.VersionRequestsArrived(), 1);
    EXPECT_EQ(Value("Version", "ClientVersion", CacheIni()), "3.9.9.0");
}

} // namespace
