// "Itinerary.ini": defaults, the receipt range check, the itinerary and agent values, on
// real files in a temporary program folder.
#include "combrel/core/ItineraryIni.h"
#include "platform/Resources.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace combrel;

namespace {

// Checks the reading, range check and writing of Itinerary.ini on real files. Before each test the
// fixture switches to a temporary program folder, takes the ini path from there and installs a
// small string table, so the expected names are known bytes. A test then writes ini text or starts
// with no file, calls Load on a settings object and compares its fields. Where saving is covered,
// it calls Save and compares the file's bytes or loads a second object. The folder must be
// switched before the path is asked for, because m_ini is kept for the whole test.
class ItineraryIni : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::UseTempProgramFolder();
        m_ini = ItineraryIniPath();
        // The two Chinese names are GBK bytes written as escapes, so the checks do not depend on
        // the encoding of this source. Static storage keeps the table alive after SetUp returns.
        static const KavloStringEntry strings[] = {
            {153, "\xD6\xD0\xCE\xC4"}, // 中文
            {155, "\xD3\xA2\xCE\xC4"}, // 英文
            {157, "STD-name"},
            {158, "CA-name"},
            {169, "unknown-code"},
        };
        platform::InstallLanguageTables("JourneyTest", strings);
    }
    void Write(const std::string& text) { testsupport::WriteFile(m_ini, text); }
    std::string Read() { return testsupport::ReadFile(m_ini); }

    std::string m_ini;
};

} // namespace

TEST_F(ItineraryIni, ProgramFolderAndLanguageValue)
{
    EXPECT_EQ(GetProgramFolder().back(), '/');
    EXPECT_EQ(m_ini, GetProgramFolder() + "Itinerary.ini");
    EXPECT_EQ(ReadLanguageValue(m_ini), 0) << "no file";
    // The box language and the module name follow from the value read, not from the raw text. "3",
    // "-1" and an empty value all become 0 and so give 2052 and JourneyCn, while "2" stays 2 and
    // gives 1033 and JourneyEn.
    struct Case {
        const char* value;
        int language;
        unsigned boxes;
        const char* module;
    } cases[] = {
        {"1", 1, 1028, "JourneyTraCn"}, {"2", 2, 1033, "JourneyEn"}, {"0", 0, 2052, "JourneyCn"},
        {"3", 0, 2052, "JourneyCn"},    {"-1", 0, 2052, "JourneyCn"}, {"", 0, 2052, "JourneyCn"},
    };
    for (const Case& c : cases) {
        Write(std::string("[MultiLanguage]\r\nCurLang=") + c.value + "\r\n");
        const int value = ReadLanguageValue(m_ini);
        EXPECT_EQ(value, c.language) << c.value;
        EXPECT_EQ(MessageLanguageId(value), c.boxes) << c.value;
        EXPECT_STREQ(LanguageModuleName(value), c.module) << c.value;
    }
}

TEST_F(ItineraryIni, DefaultsWithoutAFile)
{
    ReceiptSettings r;
    // Four fields start with values that are not their defaults, so the test fails if Load leaves
    // a field alone when its key is missing.
    r.printMode = r.printPort = "x";
    r.printType = r.runMode = 9;
    r.Load(m_ini);
    EXPECT_EQ(r.printMode, "0");
    EXPECT_EQ(r.printType, 0);
    EXPECT_EQ(r.printPort, "0");
    EXPECT_EQ(r.printWinName, "0");
    EXPECT_EQ(r.printAdjust, 0);
    EXPECT_EQ(r.testTicket, "");
    EXPECT_EQ(r.runMode, 0);
    EXPECT_EQ(r.serverIp, "0");
    EXPECT_EQ(r.serverPort, "0");
    // These are strings, so + joins them: three times "0" gives "000", not a sum.
    EXPECT_EQ(r.receiptNoStart + r.receiptNoEnd + r.receiptNoNext, "000");

    SystemSettings s;
    s.Load(m_ini);
    EXPECT_EQ(s.pnrSystem, "B");

    ItinSettings i;
    i.Load(m_ini, 0);
    EXPECT_TRUE(i.languages.empty());
    EXPECT_EQ(i.languageCode, "CHS");
    EXPECT_EQ(i.templateCode, "STD");
    EXPECT_EQ(i.showFare, 1);
    EXPECT_EQ(i.useLocalAgent, 0);
    EXPECT_EQ(i.sendMail, 0);
    // The same object is loaded again: the default language depends on the interface value, and
    // the CHS from the first Load must not survive.
    i.Load(m_ini, 2);
    EXPECT_EQ(i.languageCode, "ENG") << "English interface";

    AgentInfo a;
    // An empty language code is replaced by CHS, which becomes the prefix of the keys.
    a.Load(m_ini, "");
    EXPECT_EQ(a.prefix, "CHS");
    EXPECT_EQ(a.name, "CHS");
    EXPECT_EQ(a.address, "CHS");
    EXPECT_EQ(a.phone, "110");
    EXPECT_EQ(a.fax, "119");
    EXPECT_EQ(a.iconPath, "CHS");
    EXPECT_EQ(a.remarks, "CHS");
    EXPECT_FALSE(std::filesystem::exists(m_ini)) << "reading writes nothing";
}

TEST_F(ItineraryIni, ReceiptRangeCheck)
{
    // Numbers are ten-digit strings. In the first case end 50 lies below start 100, so end becomes
    // 101; next 200 is then past that end and becomes 101 too. At start 9999999999 there is no
    // higher number, so end stays equal to start.
    struct Case {
        const char* name;
        const char* start;
        const char* end;
        const char* next;
        const char* wantStart;
        const char* wantEnd;
        const char* wantNext;
        // The expected return value: true when one of the three strings was altered, padding
        // included. "5" becoming "0000000005" counts although end and next stay as they were.
        bool changed;
    } cases[] = {
        {"end before start, next past end", "0000000100", "0000000050", "0000000200",
         "0000000100", "0000000101", "0000000101", true},
        {"single digit start", "5", "0000000050", "0000000010", "0000000005", "0000000050", "0000000010", true},
        {"next before start", "0000000100", "0000000500", "0000000020",
         "0000000100", "0000000500", "0000000100", true},
        {"already good", "0000000100", "0000000500", "0000000300",
         "0000000100", "0000000500", "0000000300", false},
        {"start at the top", "9999999999", "0000000001", "0000000001",
         "9999999999", "9999999999", "9999999999", true},
        {"equal start and end", "0000000007", "0000000007", "0000000007",
         "0000000007", "0000000008", "0000000007", true},
    };
    for (const Case& c : cases) {
        // The check rewrites its arguments in place, so each case gets its own strings made from
        // the table.
        std::string start = c.start, end = c.end, next = c.next;
        EXPECT_EQ(CheckReceiptRange(start, end, next), c.changed) << c.name;
        EXPECT_EQ(start, c.wantStart) << c.name;
        EXPECT_EQ(end, c.wantEnd) << c.name;
        EXPECT_EQ(next, c.wantNext) << c.name;
    }
}

TEST_F(ItineraryIni, ReceiptAndSystemSettingsWriteEveryKey)
{
    // The comment line and the existing key show that Save edits the file: both must still be at
    // the top afterwards, with the new keys added behind them in the same section.
    Write("; kept\r\n[RECEIPT]\r\nTESTTICKET=TEST LINE\r\n");
    ReceiptSettings r;
    r.Load(m_ini);
    EXPECT_EQ(r.testTicket, "TEST LINE");
    r.printMode = "1";
    r.printType = 7;
    r.printPort = "COM2";
    r.printWinName = "Office Laser";
    r.printAdjust = 3;
    r.runMode = 2;
    r.serverIp = "10.0.0.5";
    r.serverPort = "5888";
    r.receiptNoStart = "0000000100";
    r.receiptNoEnd = "0000000200";
    r.receiptNoNext = "0000000150";
    ASSERT_TRUE(r.Save(m_ini));
    SystemSettings s;
    s.pnrSystem = "C3";
    ASSERT_TRUE(s.Save(m_ini));
    // Comparing the whole file fixes the key order and the CRLF line ends as well as the values.
    // The order is not that of the assignments above: RUNMODE comes right after PRINTTYPE.
    EXPECT_EQ(Read(),
              "; kept\r\n[RECEIPT]\r\nTESTTICKET=TEST LINE\r\nPRINTMODE=1\r\nPRINTTYPE=7\r\nRUNMODE=2\r\n"
              "PRINTADJUST=3\r\nPRINTPORT=COM2\r\nPRINTWINNAME=Office Laser\r\nRECEIPTNOSTART=0000000100\r\n"
              "RECEIPTNOEND=0000000200\r\nRECEIPTNONEXT=0000000150\r\nRECEIPTSERVERIP=10.0.0.5\r\n"
              "RECEIPTSERVERPORT=5888\r\n[PNR]\r\nPNRSYSTEM=C3\r\n");
    ReceiptSettings back;
    back.Load(m_ini);
    EXPECT_EQ(back.printWinName, "Office Laser");
    EXPECT_EQ(back.printType, 7);
    EXPECT_EQ(back.runMode, 2);
}

TEST_F(ItineraryIni, LanguageAndTemplateChoices)
{
    // The numbering has gaps on purpose: LANGUAGE4 and TEMPLATE2 to TEMPLATE19 are missing, yet
    // LANGUAGE5 and TEMPLATE20 must still be read.
    Write("[LANGUAGE]\r\nLANGUAGE1=English,ENG\r\nLANGUAGE2=Chinese,CHS\r\nLANGUAGE3=XYZ\r\n"
          "LANGUAGE5=Odd,QQ\r\nLANGUAGE9=Ninth,CHT\r\n"
          "[TEMPLATE]\r\nTEMPLATE1=Standard,STD\r\nTEMPLATE20=Air,CA\r\nSELECT_TEMPLATE=CA\r\n"
          "[ITINERARY]\r\nFARESHOW=0\r\nSENDMAIL=1\r\n");
    ItinSettings chinese;
    chinese.Load(m_ini, 0);
    // XYZ (no comma: the whole value is the code) and QQ are both unknown: one name, the
    // later entry replaces the earlier. LANGUAGE9 is beyond the eight read.
    ASSERT_EQ(chinese.languages.size(), 3u);
    // The name comes from the installed string table by way of the code; the text before the
    // comma, "English", is not used.
    EXPECT_EQ(chinese.languages[0].name, "\xD3\xA2\xCE\xC4");
    EXPECT_EQ(chinese.languages[0].code, "ENG");
    EXPECT_EQ(chinese.languages[1].name, "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(chinese.languages[2].name, "unknown-code");
    EXPECT_EQ(chinese.languages[2].code, "QQ");
    // The lookup goes from the displayed name back to the code, so two entries with one name could
    // not be told apart.
    EXPECT_EQ(CodeOfName(chinese.languages, "\xD6\xD0\xCE\xC4"), "CHS");
    ASSERT_EQ(chinese.templates.size(), 2u);
    EXPECT_EQ(chinese.templates[1].name, "CA-name");
    EXPECT_EQ(chinese.templateCode, "CA");
    EXPECT_EQ(chinese.showFare, 0);
    EXPECT_EQ(chinese.sendMail, 1);

    ItinSettings english;
    english.Load(m_ini, 2);
    ASSERT_EQ(english.languages.size(), 1u) << "the English interface offers English only";
    EXPECT_EQ(english.languages[0].code, "ENG");
    EXPECT_EQ(english.templates.size(), 2u) << "templates are not filtered";

    english.languageCode = "ENG";
    english.useLocalAgent = 1;
    ASSERT_TRUE(english.Save(m_ini));
    ItinSettings back;
    back.Load(m_ini, 0);
    // This Load uses interface value 0, whose default is CHS, so ENG can only have come from the
    // saved file.
    EXPECT_EQ(back.languageCode, "ENG");
    EXPECT_EQ(back.useLocalAgent, 1);
    // FARESHOW and SENDMAIL keep the values that were loaded, and the new key is added after them.
    EXPECT_NE(Read().find("[ITINERARY]\r\nFARESHOW=0\r\nSENDMAIL=1\r\nLOCALINFOSHOW=1\r\n"), std::string::npos)
        << Read();
}

TEST_F(ItineraryIni, AgentInfoPerLanguageWithRemarksOnOneLine)
{
    AgentInfo a;
    // Load sets the prefix and fills in the defaults. Save writes those too, which is why
    // ENGADDRESS=CHS and ENGFAX=119 are in the file although nothing here set them.
    a.Load(m_ini, "ENG");
    a.name = "Brimquell Travel";
    a.phone = "010-1234";
    // An ini value ends with its line, so each line break has to be stored as a <BR/> mark and
    // turned back on loading.
    a.remarks = "line one\r\nline two\r\nline three";
    ASSERT_TRUE(a.Save(m_ini));
    EXPECT_EQ(Read(), "[AGENTINFO]\r\nENGNAME=Brimquell Travel\r\nENGADDRESS=CHS\r\nENGPHONE=010-1234\r\n"
                      "ENGFAX=119\r\nENGICONPATH=CHS\r\nENGREMARKS=line one<BR/>line two<BR/>line three\r\n");
    AgentInfo back;
    back.Load(m_ini, "ENG");
    EXPECT_EQ(back.remarks, "line one\r\nline two\r\nline three");
    AgentInfo other;
    other.Load(m_ini, "CHS");
    EXPECT_EQ(other.name, "CHS") << "each language has its own keys";
    // A bare LF does not come back as it was: the mark is read as CRLF, so "a\nb" returns as
    // "a\r\nb".
    EXPECT_EQ(RemarksToIni("a\nb"), "a<BR/>b") << "a bare LF from an edit box";
}
