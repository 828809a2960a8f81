// The ticket-info store on real files in a temporary program folder: the encrypted and the
// plain record form, long and multi-line fields, the two spellings of a ticket number on
// deletion, and names that must never reach the file system.
#include "combrel/core/TicketInfoStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// A key record: only the fields that name the file.
TicketJob Named(const std::string& ticketNo, const std::string& pnr = "")
{
    TicketJob job;
    job.ticketNo = ticketNo;
    job.pnr = pnr;
    return job;
}

// Gives each test a temporary program folder and the store from GetInstance. The helpers read the
// files directly, so what was written is judged apart from the store's own loading.
class TicketInfoStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is switched before the store is fetched, because the tests expect the store's
        // paths to lie under it.
        m_folder = testsupport::UseTempProgramFolder();
        m_store = CTicketInfoStore::GetInstance();
    }

    // Splits at "\n" and keeps a "\r" as part of the line. "a\nb\n" gives two lines; "a\nb" gives
    // one and fails the check at the end, since a record must finish with a line end.
    static std::vector<std::string> Lines(const std::string& path)
    {
        std::vector<std::string> lines;
        std::string text = testsupport::ReadFile(path), line;
        for (const char c : text) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        EXPECT_TRUE(line.empty()) << "the last line has no line end";
        return lines;
    }
    // Builds the expected form of one line. Comparing against it works only if the same text
    // encrypts to the same result each time.
    static std::string Encrypted(const std::string& text)
    {
        int length = static_cast<int>(text.size());
        return Encoder().EncryptToBase64(text.data(), length, 0);
    }
    static unsigned Mode(const std::string& path)
    {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        // st_mode also holds the file type, so the mask leaves the permission bits: 0100600
        // becomes 0600.
        return st.st_mode & 0777;
    }
    static void ExpectSame(const TicketJob& a, const TicketJob& b)
    {
        EXPECT_EQ(a.ticketNo, b.ticketNo);
        EXPECT_EQ(a.pnr, b.pnr);
        EXPECT_EQ(a.fare, b.fare);
        EXPECT_EQ(a.result, b.result);
        EXPECT_EQ(a.printed, b.printed);
        EXPECT_EQ(a.document, b.document);
        EXPECT_EQ(a.receiptNo, b.receiptNo);
    }

    std::string m_folder;
    CTicketInfoStore* m_store = nullptr;
};

} // namespace

TEST_F(TicketInfoStore, EncryptedRecordHoldsSevenLinesAndReadsBackEmptyFare)
{
    EXPECT_EQ(m_store->TicketInfoFolder(), m_folder + "/TicketInfo");
    // Both folders are expected to exist, open to their owner alone, before a record has been
    // saved.
    EXPECT_EQ(Mode(m_store->TicketInfoFolder()), 0700u);
    EXPECT_EQ(Mode(m_store->ErrorFilesFolder()), 0700u);

    // The values stand in the order of the record's lines: ticket number, PNR, fare, result,
    // printed flag, document, receipt number. The fare is left empty on purpose.
    const TicketJob job{"7811234567890", "HX4K2P", "", "Succeed", true, "<TKT>doc</TKT>", "0000123456"};
    ASSERT_TRUE(m_store->SaveTicketInfo(job));
    const std::string path = m_folder + "/TicketInfo/7811234567890";
    EXPECT_EQ(Mode(path), 0600u);
    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], Encrypted("7811234567890"));
    // An empty field is stored as an encrypted marker, so its line is never blank; loading must
    // turn it back into an empty text.
    EXPECT_EQ(lines[2], Encrypted("*EMPTY*"));
    // The flag is written in plain form, unlike the texts around it, and the spoiled-flag check
    // below relies on that to find it.
    EXPECT_EQ(lines[4], "1");
    EXPECT_EQ(lines[5], Encrypted("<TKT>doc</TKT>"));
    EXPECT_EQ(testsupport::ReadFile(path).find("HX4K2P"), std::string::npos);

    TicketJob back;
    // The stored fare is empty, so this old value shows whether loading really replaces the field.
    back.fare = "stale";
    ASSERT_TRUE(m_store->LoadTicketInfo(Named("7811234567890"), back));
    ExpectSame(back, job);

    // A record written with "\r\n" line ends reads the same.
    std::string crlf;
    for (const std::string& line : lines) {
        crlf += line + "\r\n";
    }
    testsupport::WriteFile(path, crlf);
    ASSERT_TRUE(m_store->LoadTicketInfo(Named("7811234567890"), back));
    ExpectSame(back, job);

    // A record cut short or with a spoiled flag is refused, not half read.
    testsupport::WriteFile(path, lines[0] + "\n" + lines[1] + "\n");
    EXPECT_FALSE(m_store->LoadTicketInfo(Named("7811234567890"), back));
    // The search finds the flag standing alone on its line, +2 steps over the CRLF before it, and
    // one character changes from "1" to "x". The rest of the record stays valid, so only the flag
    // can cause the refusal.
    testsupport::WriteFile(path, crlf.replace(crlf.find("\r\n1\r\n") + 2, 1, "x"));
    EXPECT_FALSE(m_store->LoadTicketInfo(Named("7811234567890"), back));
    EXPECT_FALSE(m_store->LoadTicketInfo(Named("7810000000000"), back));
}

TEST_F(TicketInfoStore, LongAndSpacedFieldsRoundTripWhole)
{
    // 100 KB of a document with blanks, tabs, line ends and GBK bytes; the encrypted form is
    // far past any fixed field limit.
    std::string document;
    while (document.size() < 100 * 1024) {
        document += "<TR><TD>PEK CAN \xB1\xB1\xBE\xA9</TD>\t<TD>1 200.00</TD></TR>\r\n";
    }
    const TicketJob job{"", "HX4K2P", "1 200.00", "Ticket not found: ETKT 781", false, document, ""};
    ASSERT_TRUE(m_store->SaveTicketInfo(job));
    ASSERT_TRUE(fs::exists(m_folder + "/TicketInfo/HX4K2P")) << "a record without ticket number goes under its PNR";
    TicketJob back;
    ASSERT_TRUE(m_store->LoadTicketInfo(Named("", "HX4K2P"), back));
    ExpectSame(back, job);

    // The plain form keeps the texts as they are and reads them back whole as well.
    ASSERT_TRUE(m_store->SaveErrorFile(job));
    const std::string plain = testsupport::ReadFile(m_folder + "/ErrorFiles/HX4K2P");
    // The document has line ends of its own, so a plain record runs to far more than seven lines
    // and the document cannot be read back as a single line. Only the beginning is compared here;
    // the Load below covers the rest.
    EXPECT_EQ(plain.rfind("*EMPTY*\nHX4K2P\n1 200.00\nTicket not found: ETKT 781\n0\n<TR>", 0), 0u);
    EXPECT_EQ(Mode(m_folder + "/ErrorFiles/HX4K2P"), 0600u);
    ASSERT_TRUE(m_store->LoadErrorFile(Named("", "HX4K2P"), back));
    ExpectSame(back, job);
}

TEST_F(TicketInfoStore, DeletionFindsTheOtherSpellingOfTheTicketNumber)
{
    const std::string info = m_folder + "/TicketInfo/";
    const std::string errors = m_folder + "/ErrorFiles/";
    struct Case {
        std::string stored;  // file present
        std::string deleted; // ticket number asked for
    };
    // The spellings differ by a dash after the third digit. Each is stored and asked for by the
    // other, and the last case uses the same one for both.
    for (const Case& c : {Case{"781-1234567890", "7811234567890"}, Case{"7811234567890", "781-1234567890"},
                          Case{"7811234567890", "7811234567890"}}) {
        SCOPED_TRACE(c.stored + " by " + c.deleted);
        ASSERT_TRUE(m_store->SaveTicketInfo(TicketJob{c.stored, "", "", "Succeed", true, "d", "1"}));
        // A file of the same name goes into both folders, so a deletion that reached into the
        // wrong one would show.
        ASSERT_TRUE(m_store->SaveErrorFile(TicketJob{c.stored, "", "", "no", false, "", ""}));
        EXPECT_TRUE(m_store->DeleteTicketInfo(Named(c.deleted), ""));
        EXPECT_FALSE(fs::exists(info + c.stored));
        EXPECT_TRUE(fs::exists(errors + c.stored)) << "the other folder keeps its record";
        EXPECT_TRUE(m_store->DeleteErrorFile(Named(c.deleted), ""));
        EXPECT_FALSE(fs::exists(errors + c.stored));
        // The second attempt finds neither spelling and must report failure, so the return value
        // tells whether a file was removed.
        EXPECT_FALSE(m_store->DeleteTicketInfo(Named(c.deleted), "")) << "nothing left to delete";
    }

    // Without a ticket number the PNR names the file.
    ASSERT_TRUE(m_store->SaveTicketInfo(Named("", "HX4K2P")));
    EXPECT_TRUE(m_store->DeleteTicketInfo(TicketJob(), "HX4K2P"));
    EXPECT_FALSE(fs::exists(info + "HX4K2P"));
}

TEST_F(TicketInfoStore, NamesOutsideTheAllowedSetNeverReachTheFileSystem)
{
    // Seen from TicketInfo this file is "../victim", so a name used unchecked would reach it. The
    // next one lies inside the folder itself, where only the rule on allowed characters keeps it
    // out of reach.
    testsupport::WriteFile(m_folder + "/victim", "keep me");
    testsupport::WriteFile(m_folder + "/TicketInfo/x y", "keep me");
    // The last but one has 21 characters, one more than the limit: 20 are accepted below.
    for (const std::string& name : std::vector<std::string>{"../victim", "..", "a/b", "x y", "781\n123", std::string(21, '7'), "%2e%2e"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(CTicketInfoStore::IsSafeRecordName(name));
        EXPECT_FALSE(m_store->SaveTicketInfo(TicketJob{name, "", "", "", false, "evil", ""}));
        // With no ticket number the PNR names the file, so it has to pass the same check.
        EXPECT_FALSE(m_store->SaveErrorFile(TicketJob{"", name, "", "", false, "evil", ""}));
        TicketJob out;
        EXPECT_FALSE(m_store->LoadTicketInfo(Named(name), out));
        EXPECT_FALSE(m_store->DeleteTicketInfo(TicketJob(), name));
        EXPECT_FALSE(m_store->DeleteErrorFile(Named(name), name));
    }
    // Unchanged content shows that no call in the loop overwrote or deleted the two files,
    // whatever it returned.
    EXPECT_EQ(testsupport::ReadFile(m_folder + "/victim"), "keep me");
    EXPECT_EQ(testsupport::ReadFile(m_folder + "/TicketInfo/x y"), "keep me");
    EXPECT_TRUE(CTicketInfoStore::IsSafeRecordName(std::string(20, '7')));
    EXPECT_TRUE(CTicketInfoStore::IsSafeRecordName("781-1234567890"));
    EXPECT_FALSE(m_store->SaveTicketInfo(TicketJob())) << "a record with neither number has no file";
}
