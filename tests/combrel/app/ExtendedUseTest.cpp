// Saving, mailing and the print log: the daily log file read back and checked with xmllint,
// the archive made by the real web engine and parsed with Python's email module, the mail
// client a recording xdg-email on the test's PATH.
#include "CombrelTestSupport.h"

#include "combrel/app/ExtendedUse.h"
#include "combrel/app/MainFrame.h"
#include "combrel/core/ItineraryIni.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Resources.h"
#include "platform/XmlDocument.h"
#include "platform/qt/TextQt.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>

using namespace combreltest;

namespace {

// A tm counts years from 1900 and months from 0, so 2026 and 12 become 126 and 11. With tm_isdst
// at -1 mktime works out summer time itself; the seconds stay 0, which is why the expected log
// times end in ":00".
std::time_t LocalTime(int year, int month, int day, int hour, int minute)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// The name is appended as it stands, so the program folder has to end with a separator.
std::string Folder(const char* name) { return combrel::GetProgramFolder() + name; }

// Gives the log a clock that reads m_now. A case moves the time by assigning m_now, and a log
// object already made sees the change with its next entry.
class PrintLog : public testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(Folder("log")); }
    std::unique_ptr<CExtendedUse> Make()
    {
        return std::make_unique<CExtendedUse>([this] { return m_now; });
    }
    // Returns an empty string for a well-formed file, otherwise xmllint's complaint and exit code,
    // so a comparison with "" prints the cause when it fails.
    static std::string Lint(const std::string& path)
    {
        const auto run = testsupport::RunProgram({"/usr/bin/xmllint", "--noout", path});
        return run.exitCode == 0 ? std::string() : run.err + "(exit " + std::to_string(run.exitCode) + ")";
    }
    // One minute before midnight, so that a later entry at 00:01 falls on the next day.
    std::time_t m_now = LocalTime(2026, 12, 20, 23, 59);
};

const std::string kHead = CExtendedUse::kLogHead;

TEST_F(PrintLog, EntriesGoBeforeTheClosingTagAndKeepTheFileWellFormed)
{
    auto log = Make();
    const std::string path = Folder("log/20261220.xml");
    EXPECT_EQ(log->GetLogFileName(), path);
    ASSERT_TRUE(log->IsLogOpen());
    // Read while the log object still lives: making it has to create the file, and the skeleton
    // has to be on disk at once. The same holds for the entry checked next.
    EXPECT_EQ(testsupport::ReadFile(path), kHead + "<Logs></Logs>");

    // The three texts end up in one Data element with tabs between them, and their GBK bytes are
    // stored unchanged.
    log->WriteLog("agent", "\xB5\xE7\xD7\xD3", "781-1234567890  0000000005");  // 电子
    EXPECT_EQ(testsupport::ReadFile(path), kHead + "<Logs><Log><Time>2026-12-20 23:59:00</Time><Data>agent\t"
                                                   "\xB5\xE7\xD7\xD3\t781-1234567890  0000000005</Data></Log></Logs>");
    // Markup characters are escaped; the former log's title line is not stored.
    log->WriteLog("a&b", "<x>", "if 1 < 2 & 3 > 2");
    log->WriteLog("", std::string("**\r\n") + CExtendedUse::kFormerLogTitle + "\r\n**", "");
    // Past midnight the program keeps writing into the day it started on.
    m_now = LocalTime(2026, 12, 21, 0, 1);
    // The third text is only a line break; it is kept, so it shows up before the closing Data tag
    // below.
    log->WriteLog("", " Program closed!", "\r\n");
    log.reset();

    const std::string text = testsupport::ReadFile(path);
    EXPECT_EQ(Lint(path), "");
    EXPECT_NE(text.find("<Data>a&amp;b\t&lt;x&gt;\tif 1 &lt; 2 &amp; 3 &gt; 2</Data>"), std::string::npos) << text;
    EXPECT_EQ(text.find("Combrel Print Log"), std::string::npos) << text;
    EXPECT_NE(text.find("<Time>2026-12-21 00:01:00</Time><Data>\t Program closed!\t\r\n</Data></Log></Logs>"),
              std::string::npos)
        << text;
    EXPECT_FALSE(std::filesystem::exists(Folder("log/20261221.xml")));

    // The next start of that day goes on in the same file; a new day begins its own.
    m_now = LocalTime(2026, 12, 20, 8, 0);
    Make()->WriteLog("1", "2", "3");
    const std::string again = testsupport::ReadFile(path);
    // The last 7 characters are the closing Logs tag, which moves behind the new entry. What is
    // left of the old text must be the start of the new one, which is what rfind from position 0
    // tests.
    EXPECT_EQ(again.rfind(text.substr(0, text.size() - 7), 0), 0u) << "earlier entries kept";
    EXPECT_NE(again.find("<Data>1\t2\t3</Data></Log></Logs>"), std::string::npos);
    EXPECT_EQ(Lint(path), "");
    m_now = LocalTime(2026, 12, 21, 9, 0);
    // The object is dropped again at once; making it is enough to begin the new day's file.
    Make();
    EXPECT_EQ(testsupport::ReadFile(Folder("log/20261221.xml")), kHead + "<Logs></Logs>");

    // The log folder the build ships shows each entry's texts in their own cells.
    platform::XmlDocument document;
    ASSERT_TRUE(document.LoadFile(path)) << document.Error();
    std::string table;
    // The stylesheet has to split the Data text at its tabs again, or the three texts would share
    // one cell.
    ASSERT_TRUE(document.Transform(testsupport::BinDir() + "/log/Log.xsl", table)) << document.Error();
    EXPECT_NE(table.find("<td>a&amp;b</td><td>&lt;x&gt;</td><td>if 1 &lt; 2 &amp; 3 &gt; 2</td>"), std::string::npos)
        << table;
}

TEST_F(PrintLog, WithoutTheFolderOrWithADamagedFileNothingIsWritten)
{
    // SetUp has made the folder, so it is removed before the log object looks for it.
    std::filesystem::remove_all(Folder("log"));
    auto log = Make();
    EXPECT_FALSE(log->IsLogOpen());
    log->WriteLog("a", "b", "c");
    EXPECT_FALSE(std::filesystem::exists(Folder("log"))) << "the program makes no log folder";

    // A file cut short is not overwritten at a guessed place.
    std::filesystem::create_directories(Folder("log"));
    // The text breaks off inside a tag and has no closing Logs tag, so there is no place where an
    // entry could go in.
    testsupport::WriteFile(Folder("log/20261220.xml"), kHead + "<Logs><Log><Time>x</Time><Da");
    auto damaged = Make();
    damaged->WriteLog("a", "b", "c");
    // Dropped before the file is read, so anything written at the end of its life would be noticed
    // too.
    damaged.reset();
    EXPECT_EQ(testsupport::ReadFile(Folder("log/20261220.xml")), kHead + "<Logs><Log><Time>x</Time><Da");
}

using FrameLog = FrameTest;

TEST_F(FrameLog, TheFrameLogsItsStartAndCloseButNotTheBanner)
{
    std::filesystem::create_directories(Folder("log"));
    // The fixture's own frame was made in SetUp, before this case made sure of the log folder. A
    // second frame is used so that its start is logged for certain, and it can be shown, closed
    // and destroyed here.
    auto frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->LoadFrame());
    // Asked for while the frame lives, because the file is read only after the frame is gone.
    const std::string path = frame->ExtendedUse()->GetLogFileName();
    frame->show();
    frame->close();
    frame.reset();
    const std::string text = testsupport::ReadFile(path);
    EXPECT_EQ(text.find("*****"), std::string::npos) << text;
    // An entry whose first and third texts are empty still has both tabs.
    EXPECT_NE(text.find("<Data>\t Program start!\t</Data>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Data>\t" + platform::LoadString(61293) + "\t</Data>"), std::string::npos) << text;
    // The closing Logs tag is part of the searched text, so this entry must also be the last one.
    EXPECT_NE(text.find("<Data>\t Program closed!\t\r\n\r\n\r\n</Data></Log></Logs>"), std::string::npos);
}

// --- saving and mailing ---

class Saving : public FrameTest {
protected:
    // PATH is replaced by an empty folder, not extended, so a mail client installed on the machine
    // can't be started by a case. The old value is kept for TearDown.
    void SetUp() override
    {
        FrameTest::SetUp();
        m_path = getenv("PATH") ? getenv("PATH") : "";
        m_bin = testsupport::MakeTempFolder("bin");
        setenv("PATH", m_bin.c_str(), 1);
        m_use = std::make_unique<CExtendedUse>();
        // Stands for the save dialog: notes the proposed name and the filter, joined by a bar, and
        // returns m_answer. The answer is empty until a case sets it, which counts as cancelled.
        m_use->SetSaveFileDialog([this](const QString& proposed, const QString& filter) {
            m_asked.push_back(proposed.toStdString() + "|" + filter.toStdString());
            return m_answer;
        });
    }
    void TearDown() override
    {
        // Dropped before the base class takes the frame down.
        m_use.reset();
        setenv("PATH", m_path.c_str(), 1);
        FrameTest::TearDown();
    }
    // xdg-email writing its arguments, one a line, and ending with `exitCode`.
    void InstallMailer(int exitCode = 0)
    {
        const std::string path = m_bin + "/xdg-email";
        // The script gets by with what the shell has built in, since the PATH it inherits holds
        // nothing but this folder. It appends to its file, so a second start would add lines and
        // not replace the first ones.
        testsupport::WriteFile(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" + Args() +
                                         "\"\nexit " + std::to_string(exitCode) + "\n");
        // Without the execute bit the search along PATH would not take the script.
        chmod(path.c_str(), 0755);
    }
    std::string Args() const { return testsupport::TempRoot() + "/xdg-email.args"; }
    std::string TempHtml() const { return Folder("temp/TempHtml.html"); }
    // The order matters: the file is written first, then the cached profile is dropped, and only
    // then are the settings loaded, or they could come from the case before.
    void Settings(const std::string& text)
    {
        WriteIni(text);
        platform::ResetProfileCacheForTests();
        m_use->LoadMailSetting();
    }

    std::string m_path, m_bin;
    std::unique_ptr<CExtendedUse> m_use;
    QString m_answer;
    std::vector<std::string> m_asked;
};

TEST_F(Saving, ItinerariesGoThroughTheStylesheetOfTheirModeAndAreStoredAsUtf8)
{
    // The name is in GBK here while the expected texts are UTF-8, so a match also shows that the
    // encoding was converted.
    testsupport::WriteFile(Folder("temp/temp.xml"), "<?xml version=\"1.0\" encoding=\"GBK\"?><R><N>\xD5\xC5\xC8\xFD</N></R>");
    // Each stylesheet names itself; the ordinary one writes GBK, the others UTF-8.
    for (const char* name : {"ITINbspCHS", "ITINCHS", "ITINOPENCHS", "ITINbspENG"}) {
        // One stylesheet puts out GBK on purpose: the stored page has to be UTF-8 whatever the
        // stylesheet declares.
        const std::string encoding = std::string(name) == "ITINCHS" ? "GBK" : "UTF-8";
        testsupport::WriteFile(Folder("temp/STD/") + name + ".xsl",
                               "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                               "<xsl:output method=\"html\" encoding=\"" + encoding + "\"/><xsl:template match=\"/\">"
                               "<html><body><p>" + name + " <xsl:value-of select=\"R/N\"/></p></body></html>"
                               "</xsl:template></xsl:stylesheet>");
    }
    struct Case {
        int mode;
        const char* settings;
        std::string expected;
    };
    // Modes 61211, 61212 and 61213 pick the names with "nbsp", with nothing and with "OPEN" in the
    // middle. The language setting changes the ending, so 61211 with ENG takes ITINbspENG. The
    // stylesheets lie under STD only, and the case with template CA comes out empty, as does mode
    // 61210.
    for (const Case& c : {Case{61211, "", "ITINbspCHS 张三"}, Case{61212, "", "ITINCHS 张三"},
                          Case{61213, "", "ITINOPENCHS 张三"},
                          Case{61211, "[LANGUAGE]\r\nSELECT_LANGUAGE=ENG\r\n", "ITINbspENG 张三"},
                          Case{61212, "[TEMPLATE]\r\nSELECT_TEMPLATE=CA\r\n", ""}, Case{61210, "", ""}}) {
        SCOPED_TRACE(c.mode);
        Settings(std::string(c.settings) + "[ITINERARY]\r\nSENDMAIL=0\r\n");
        // The list grows with each save, so it is emptied for the count of one below.
        m_asked.clear();
        m_use->SaveDocument(c.mode, "");
        const std::string page = testsupport::ReadFile(TempHtml());
        // The three bytes of the UTF-8 byte order mark are there even when the page is empty; the
        // size is checked first so that substr has them to take.
        ASSERT_GE(page.size(), 3u);
        EXPECT_EQ(page.substr(0, 3), "\xEF\xBB\xBF");
        if (c.expected.empty()) {
            EXPECT_EQ(page, "\xEF\xBB\xBF") << "an empty page";
        } else {
            EXPECT_NE(page.find(c.expected), std::string::npos) << page;
        }
        // Cancelled: the dialog was asked with the proposed name and the string's filter.
        ASSERT_EQ(m_asked.size(), 1u);
        // No name was passed in, so the proposal is the bare pattern.
        EXPECT_EQ(m_asked[0], "*.mht|Web 档案，单个文件(*.mht)");
    }
}

TEST_F(Saving, ReceiptPagesCarryTheSaveOnlyNoticeAndAMissingPageSavesNothing)
{
    Settings("[ITINERARY]\r\nSENDMAIL=0\r\n");
    {
        platform::MessageBoxScript boxes;
        // The answer is scripted because the missing page brings up a box. The script ends with
        // this block, and the second save runs without one.
        boxes.Answer({platform::IDOK});
        m_use->SaveDocument(61208, "781.mht");
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_NE(boxes.Shown()[0].text.find("temp/temp.html"), std::string::npos) << boxes.Shown()[0].text;
        EXPECT_TRUE(m_asked.empty());
        // The page is missed before anything is written, so no half-made temporary page is left.
        EXPECT_FALSE(std::filesystem::exists(TempHtml()));
    }
    testsupport::WriteFile(Folder("temp/temp.html"),
                           "<html><head><meta charset=\"gbk\"></head><body><b>\xB1\xA8\xCF\xFA</b></body></html>");
    m_use->SaveDocument(61208, "781.mht");
    const std::string page = testsupport::ReadFile(TempHtml());
    // The notice goes in behind the opening b tag and ahead of its text, and the GBK text after it
    // has become UTF-8.
    EXPECT_NE(page.find("<b><SPAN style=\"FONT-SIZE: 12pt; FONT-FAMILY: Times New Roman; color:red;\">"
                        "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;此页面仅供保存使用</SPAN>报销</b>"),
              std::string::npos)
        << page;
    ASSERT_EQ(m_asked.size(), 1u);
    EXPECT_EQ(m_asked[0].substr(0, 8), "781.mht|");
}

TEST_F(Saving, TheArchiveHoldsThePageAndItsPictureAndIsThenMailed)
{
    QImage logo(8, 8, QImage::Format_RGB32);
    logo.fill(Qt::red);
    std::filesystem::create_directories(Folder("temp"));
    // The picture lies in the same folder as the temporary page, so the page's relative "logo.png"
    // finds it.
    ASSERT_TRUE(logo.save(QString::fromStdString(Folder("temp/logo.png"))));
    ASSERT_TRUE(m_use->WriteTempHtml("<html><body><p>行程单 itinerary</p><img src=\"logo.png\"></body></html>"));
    InstallMailer();
    Settings("[ITINERARY]\r\nSENDMAIL=1\r\n");
    const std::string archive = testsupport::TempRoot() + "/saved.mht";
    // With a path as its answer the dialog counts as accepted.
    m_answer = QString::fromStdString(archive);
    m_use->SaveAsWebArchive("781-1234567890.mht");
    // Checked without waiting, so SaveAsWebArchive may return only when the archive is written;
    // the mailer's arguments in the next check depend on that too.
    ASSERT_TRUE(std::filesystem::exists(archive));
    EXPECT_EQ(testsupport::ReadFile(Args()), "--attach\n" + archive + "\n") << "the archive after the save";

    // Prints the archive's own type, then for each single part its type and whether its decoded
    // body holds both words. Decoding with "replace" keeps the picture's bytes from raising an
    // error, so the picture simply gives False. The Chinese word is passed as Python escapes,
    // which keeps the script plain ASCII.
    const std::string script =
        "import sys,email\n"
        "m=email.message_from_bytes(open(sys.argv[1],'rb').read())\n"
        "print(m.get_content_type())\n"
        "for p in m.walk():\n"
        "    if p.is_multipart(): continue\n"
        "    body=p.get_payload(decode=True)\n"
        "    print(p.get_content_type(), 'itinerary' in body.decode('utf-8','replace') and "
        "'\\u884c\\u7a0b\\u5355' in body.decode('utf-8','replace'))\n";
    const auto run = testsupport::RunProgram({"/usr/bin/python3", "-c", script, archive});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("multipart/related\n", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("text/html True"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("image/png False"), std::string::npos) << run.out;

    // Without mailing only the archive is written.
    std::filesystem::remove(Args());
    Settings("[ITINERARY]\r\nSENDMAIL=0\r\n");
    m_use->SaveAsWebArchive("781-1234567890.mht");
    EXPECT_FALSE(std::filesystem::exists(Args()));
}

TEST_F(Saving, MailFailuresAreToldByTheirKind)
{
    struct Case {
        int exitCode;  // -1: no mail client at all
        unsigned shown; // 0: no box
        bool result;
    };
    // No client and exit code 3 give a box and false. Exit code 4 gives a box too but still counts
    // as true, and 0 is true without a box.
    for (const Case& c : {Case{-1, CExtendedUse::kMailNotLoadedString, false},
                          Case{3, CExtendedUse::kMailInvalidString, false},
                          Case{4, CExtendedUse::kMailFailedString, true}, Case{0, 0, true}}) {
        SCOPED_TRACE(c.exitCode);
        // Removed in each round, so the round with -1 has no client and the others get a freshly
        // written script.
        std::filesystem::remove(m_bin + "/xdg-email");
        if (c.exitCode >= 0) {
            InstallMailer(c.exitCode);
        }
        // A new script for each round, so the boxes shown are counted from zero.
        platform::MessageBoxScript boxes;
        boxes.Answer({platform::IDOK});
        EXPECT_EQ(m_use->SendByMapi("/tmp/a b.mht"), c.result);
        if (c.shown == 0) {
            EXPECT_TRUE(boxes.Shown().empty());
        } else {
            ASSERT_EQ(boxes.Shown().size(), 1u);
            EXPECT_EQ(boxes.Shown()[0].text, platform::LoadString(c.shown));
        }
    }
}

} // namespace
