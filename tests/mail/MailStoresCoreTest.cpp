// The address book and sent-mail stores on real compound files, read back by python3-olefile,
// and the texts the compose window builds.
#include "mail/MailTestSupport.h"
#include "mail/core/ComposeText.h"
#include "mail/core/ContactStore.h"
#include "mail/core/SentMailStore.h"

#include "platform/Text.h"
#include "support/Peers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <sys/stat.h>

using namespace mail;
using mailtest::InTempFolder;
using mailtest::ReadStore;

namespace {

std::string Gbk(const char* utf8)
{
    return platform::Utf8ToGbk(utf8);
}

// Going through unsigned char keeps GBK bytes above 127 from becoming negative indexes. The view
// carries its length, so zero bytes inside a record are converted too.
std::string HexOf(std::string_view bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        static const char* digits = "0123456789abcdef";
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Starting from an empty record gives the unset fields known contents, which the comparisons of
// whole records below need.
ContactRecord Contact(const std::string& name, const std::string& email, int age = 0)
{
    ContactRecord r = EmptyContact();
    SetFieldText(r.name, name);
    SetFieldText(r.email, email);
    r.age = age;
    return r;
}

// Returns only lines closed by a newline: "a\nb" gives just "a", and empty text gives no lines, so
// the size of the result counts the entries in a listing.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace

TEST(ContactStore, EachContactIsOneStreamOfItsRecordNamedByItsIdentifier)
{
    InTempFolder cwd("book");
    ContactRecord wang = Contact(Gbk("王小明"), "wang@example.test", 33);
    SetFieldText(wang.sex, Gbk("女"));
    SetFieldText(wang.remark, Gbk("常旅客"));
    {
        // The inner scope destroys this store before another one opens the same file below.
        ContactStore store;
        ASSERT_TRUE(store.Open({}));
        // The return values differ in sense: LoadContacts gives 1 on success, AppendContact gives
        // 0, and ReadContactById further down gives false when the contact was found.
        ASSERT_EQ(store.LoadContacts(), 1);
        ASSERT_EQ(store.AppendContact(wang), 0);
        ASSERT_EQ(store.AppendContact(Contact("Li", "li@example.test")), 0);
    }
    struct stat st{};
    ASSERT_EQ(stat("NoteUser.IFO", &st), 0);
    // The address book may be read and written by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::vector<std::string> lines = Lines(ReadStore("NoteUser.IFO"));
    ASSERT_EQ(lines.size(), 2u) << ReadStore("NoteUser.IFO");
    // 512 bytes are 1024 hex digits. The identifier is 20 upper-case digits, while the data is
    // printed in lower case.
    const std::regex row("stream\t([0-9A-F]{20})\t512\t([0-9a-f]{1024})");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, row)) << lines[0];
    std::string bytes(sizeof wang, '\0');
    // The stream is compared with the record's bytes in memory, so the layout of ContactRecord is
    // the file format: moving or resizing a field makes existing address books unreadable.
    std::memcpy(bytes.data(), &wang, sizeof wang);
    EXPECT_EQ(m[2].str(), HexOf(bytes));
    // Age 33 little-endian at offset 24, "女" at 28, e-mail at 223.
    EXPECT_EQ(m[2].str().substr(48, 8), "21000000");
    EXPECT_EQ(m[2].str().substr(56, 4), HexOf(Gbk("女")));
    EXPECT_EQ(m[2].str().substr(446, 34), HexOf("wang@example.test"));

    ContactStore again;
    ASSERT_TRUE(again.Open({}));
    ASSERT_EQ(again.LoadContacts(), 1);
    ASSERT_EQ(again.Entries().size(), 2u);
    ContactRecord back = EmptyContact();
    // Looked up by identifier, so the test does not depend on the order in which a reload lists
    // the contacts.
    const auto it = std::find_if(again.Entries().begin(), again.Entries().end(),
                                 [&](const ContactEntry& e) { return e.id == m[1].str(); });
    ASSERT_NE(it, again.Entries().end());
    EXPECT_EQ(it->name, Gbk("王小明"));
    EXPECT_EQ(it->email, "wang@example.test");
    EXPECT_FALSE(again.ReadContactById(it->id, back));
    EXPECT_EQ(std::memcmp(&back, &wang, sizeof back), 0);
    EXPECT_TRUE(again.ReadContactById("00000000000000000000", back));
}

TEST(ContactStore, AShortStreamIsGoneAfterTheNextOpen)
{
    InTempFolder cwd("short");
    // The tool writes streams of 'A' bytes, one of 300 bytes and one of the full 512. The second
    // record therefore has no zero byte in any field.
    testsupport::ProgramRun made = testsupport::RunProgram(
        {KAVLO_MAIL_STORE_TOOL, "write", "NoteUser.IFO", "0123456789ABCDEF0123:300", "00000000000000000001:512"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    ASSERT_EQ(Lines(ReadStore("NoteUser.IFO")).size(), 2u);
    {
        ContactStore store;
        ASSERT_TRUE(store.Open({}));
        ASSERT_EQ(store.LoadContacts(), 1);
        ASSERT_EQ(store.Entries().size(), 1u);
        EXPECT_EQ(store.Entries()[0].id, "00000000000000000001");
        EXPECT_EQ(store.Entries()[0].name, std::string(24, 'A')) << "a name without its zero ends at its field";
    }
    // Read after the store is destroyed: the short stream has been removed from the file itself
    // and not merely left out of the list.
    const std::vector<std::string> lines = Lines(ReadStore("NoteUser.IFO"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("stream\t00000000000000000001\t512\t")) << lines[0];
}

TEST(ContactStore, ChangeDeleteAndClearActOnTheFile)
{
    InTempFolder cwd("edit");
    ContactStore store;
    ASSERT_TRUE(store.Open({}));
    for (const char* name : {"A", "B", "C"}) {
        ASSERT_EQ(store.AppendContact(Contact(name, std::string(name) + "@example.test")), 0);
    }
    const std::string idB = store.Entries()[1].id;
    // Positions passed to the store count from 1, whereas Entries() counts from 0, so position 2
    // is Entries()[1]. Rewriting a contact keeps its identifier and its stream.
    ASSERT_EQ(store.WriteContact(Contact("Bee", "bee@example.test"), 2), 0);
    EXPECT_EQ(store.Entries()[1].name, "Bee");
    EXPECT_EQ(store.Entries()[1].id, idB);
    // The name is the first field, so its hex digits directly follow the stream's size.
    EXPECT_NE(ReadStore("NoteUser.IFO").find(idB + "\t512\t" + HexOf("Bee")), std::string::npos);

    std::vector<std::string> shown;
    const auto notify = [&](const std::string& t) { shown.push_back(t); };
    ASSERT_EQ(store.RemoveContact(1, notify), 0);
    EXPECT_EQ(store.Entries().size(), 2u);
    EXPECT_EQ(Lines(ReadStore("NoteUser.IFO")).size(), 2u);
    // Two contacts are left, so position 5 does not exist: the call returns 1, tells the user once
    // and changes nothing.
    EXPECT_EQ(store.RemoveContact(5, notify), 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], Gbk("发生不可预料的错误,请重新启动通讯簿!\""));
    // Removing an entry moves the later ones up, so position 1 is valid until the list is empty.
    while (!store.Entries().empty()) {
        ASSERT_EQ(store.RemoveContact(1, notify), 0);
    }
    EXPECT_EQ(ReadStore("NoteUser.IFO"), "");
    ContactRecord record = EmptyContact();
    EXPECT_EQ(store.ReadContact(1, record), 1);
}

TEST(ContactStore, ASecondHolderIsRefused)
{
    InTempFolder cwd("held");
    const std::string ready = cwd.Folder() + "/ready";
    testsupport::Child holder({KAVLO_MAIL_STORE_TOOL, "hold", cwd.Folder(), ready});
    // The helper creates the ready file only after its own Open has succeeded. Without this wait
    // the store below could get to the file first.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return std::filesystem::exists(ready); }));
    ContactStore store;
    std::vector<std::string> shown;
    EXPECT_FALSE(store.Open([&](const std::string& t) { shown.push_back(t); }));
    EXPECT_EQ(shown, std::vector<std::string>{Gbk("打开文件错!")});
    // After a refused Open the store can still be called, but reports failure: 0 from LoadContacts
    // and 1 from AppendContact.
    EXPECT_EQ(store.LoadContacts(), 0);
    EXPECT_EQ(store.AppendContact(Contact("A", "a@example.test")), 1);
    holder.Stop();
    // The same object can be opened again once the other process has ended and let go of the file.
    EXPECT_TRUE(store.Open({}));
}

TEST(ContactRecord, TextsStayInsideTheirFieldsOnACharacterBoundary)
{
    struct Case {
        const char* name;
        std::string text;
        size_t field;
        std::string kept;
    };
    // Each character takes two bytes, 24 in all. A 24-byte field keeps one byte for the closing
    // zero, and cutting at 23 would split the twelfth character, so 22 bytes remain. With a
    // leading "x", 1 + 22 = 23 bytes fit exactly.
    const std::string hanzi12 = Gbk("一二三四五六七八九十百千");
    const std::vector<Case> cases = {
        {"ascii name over 23 bytes", std::string(30, 'n'), 24, std::string(23, 'n')},
        {"12 hanzi in a 24-byte name", hanzi12, 24, hanzi12.substr(0, 22)},
        {"a 250-byte remark", std::string(250, 'r'), 248, std::string(247, 'r')},
        {"odd cut before a pair", "x" + hanzi12, 24, "x" + hanzi12.substr(0, 22)},
        {"fits", "ok", 41, "ok"},
    };
    for (const Case& c : cases) {
        // Filled with 'Z' so that a byte left unwritten behind the text shows up in the check for
        // zeros.
        std::vector<char> field(c.field, 'Z');
        SetFieldText(field.data(), field.size(), c.text);
        EXPECT_EQ(std::string(field.data()), c.kept) << c.name;
        EXPECT_TRUE(std::all_of(field.begin() + static_cast<long>(c.kept.size()), field.end(),
                                [](char ch) { return ch == '\0'; }))
            << c.name;
    }
}

TEST(SentMailStore, FilesSixStreamsInOrderAndReadsThemBack)
{
    InTempFolder cwd("sent");
    SentMailStore store;
    ASSERT_TRUE(store.FileSentMail("to@example.test", {"a@example.test", "b@example.test"}, Gbk("行程"),
                                   {"/tmp/one.pdf", "/tmp/two.txt"}, Gbk("正文")));
    ASSERT_TRUE(store.FileSentMail("other@example.test", {}, "", {}, "x"));
    const std::vector<std::string> lines = Lines(ReadStore("SendMail.IFO"));
    // Two mails, each with one line for its storage and six for its streams.
    ASSERT_EQ(lines.size(), 14u) << ReadStore("SendMail.IFO");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, std::regex("storage\t([0-9A-F]{20})\t0\t"))) << lines[0];
    const std::string id = m[1].str();
    const char* names[] = {"Date", "MAILFROM", "CC", "Subject", "Content", "Attach"};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_TRUE(lines[1 + i].starts_with("stream\t" + id + "/" + names[i] + "\t")) << lines[1 + i];
    }
    // The stream called MAILFROM holds the recipient, the first argument of FileSentMail, and not
    // the sender.
    EXPECT_TRUE(lines[2].ends_with("\t" + HexOf("to@example.test")));
    EXPECT_TRUE(lines[3].ends_with("\t" + HexOf("a@example.test;b@example.test;")));
    EXPECT_TRUE(lines[6].ends_with("\t" + HexOf("/tmp/one.pdf;/tmp/two.txt;")));
    EXPECT_TRUE(lines[7].starts_with("storage\t"));

    ASSERT_TRUE(store.LoadSentMail({}));
    ASSERT_EQ(store.Entries().size(), 2u);
    const auto it = std::find_if(store.Entries().begin(), store.Entries().end(),
                                 [&](const SentMailEntry& e) { return e.id == id; });
    ASSERT_NE(it, store.Entries().end());
    EXPECT_EQ(it->recipient, "to@example.test");
    EXPECT_EQ(it->subject, Gbk("行程"));
    EXPECT_TRUE(std::regex_match(platform::GbkToUtf8(it->date),
                                 std::regex("20[0-9]{2}年[01][0-9]月[0-3][0-9]日 [0-2][0-9]:[0-5][0-9]:[0-5][0-9]")))
        << platform::GbkToUtf8(it->date);
    // The size is the sum of the six stream lengths: the date, 15 for the recipient, 30 for two cc
    // entries with their semicolons, 4 each for subject and body in GBK, and 26 for the two paths
    // with semicolons.
    const size_t size = it->date.size() + 15 + 30 + 4 + 4 + 26;
    EXPECT_EQ(it->size, std::to_string(size));

    ASSERT_TRUE(store.ReadSentMail(id, {}));
    EXPECT_EQ(store.Last().body, Gbk("正文"));
    EXPECT_EQ(store.Last().cc, "a@example.test;b@example.test;");
    EXPECT_EQ(SplitAtSemicolons(store.Last().attachments), (std::vector<std::string>{"/tmp/one.pdf", "/tmp/two.txt"}));

    std::vector<std::string> shown;
    const auto notify = [&](const std::string& t) { shown.push_back(t); };
    EXPECT_FALSE(store.ReadSentMail("00000000000000000000", notify));
    ASSERT_TRUE(store.RemoveSentMail(id, notify));
    EXPECT_FALSE(store.RemoveSentMail(id, notify));
    // Two messages for three calls: the unknown identifier and the repeated removal each report
    // their own text, the successful removal none.
    EXPECT_EQ(shown, (std::vector<std::string>{Gbk("读取邮件错!"), Gbk("打开邮件错!")}));
    EXPECT_EQ(Lines(ReadStore("SendMail.IFO")).size(), 7u);
}

TEST(SentMailStore, TheThreeSearches)
{
    const std::vector<SentMailEntry> entries = {
        {"wang@example.test", "PEK SHA", Gbk("2026年01月02日 10:00:00"), "1", "A"},
        {"li@example.test", "", Gbk("2026年02月03日 11:00:00"), "1", "B"},
        {"zhao@example.test", "PEKSHA CAN", Gbk("2026年01月05日 12:00:00"), "1", "C"},
    };
    struct Case {
        SentMailColumn column;
        std::string query;
        std::vector<size_t> rows;
    };
    // The expected values are row indexes into entries. Blanks are taken out of the query but not
    // out of the stored subject: "PEK SHA" becomes "PEKSHA", which is found in row 2 but not in
    // row 0. "PEK  SHA X" becomes "PEKSHAX" and matches neither, leaving only row 1.
    const std::vector<Case> cases = {
        {SentMailColumn::Recipient, "li@", {1}},
        {SentMailColumn::Recipient, "", {0, 1, 2}},
        {SentMailColumn::Subject, "PEK SHA", {1, 2}},  // the query loses its blanks
        {SentMailColumn::Subject, "PEK  SHA X", {1}},
        {SentMailColumn::Subject, "CAN", {1, 2}},      // an empty subject always stays
        {SentMailColumn::Date, Gbk("01月"), {0, 2}},
        {SentMailColumn::Date, "11:00", {1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FilterSentMail(entries, c.column, c.query), c.rows) << static_cast<int>(c.column) << " " << c.query;
    }
}

TEST(ComposeText, BodyChecksAndPrintedText)
{
    std::tm local{};
    const std::time_t now = 1767225600;  // 2026-01-01 00:00 UTC
    // The expected date is worked out in the local time zone, because this instant still falls on
    // 31 December 2025 west of Greenwich.
    localtime_r(&now, &local);
    char date[64];
    std::strftime(date, sizeof date, "%Y 年%m 月%d 日", &local);
    EXPECT_EQ(ComposeBody("HEAD", "TEXT", "FOOT", "agent", now),
              "HEAD\r\n\r\nTEXT\r\n\r\n" + std::string(44, ' ') + "FOOT\r\n\r\n" + std::string(68, ' ') +
                  "agent\r\n" + std::string(62, ' ') + Gbk(date));

    struct Check {
        size_t subject, body;
        const char* to;
        int message;
    };
    // Both limits are inclusive: 60 and 65536 bytes pass with 0, while one more gives 126 for the
    // subject or 127 for the body. A recipient of blanks counts as empty and gives 128.
    for (const Check& c : {Check{60, 65536, "a@x;", 0}, Check{61, 10, "a@x;", 126}, Check{0, 65537, "a@x;", 127},
                           Check{0, 0, "   ", 128}, Check{0, 0, "", 128}}) {
        EXPECT_EQ(CheckBeforeSend(std::string(c.subject, 's'), std::string(c.body, 'b'), c.to), c.message)
            << c.subject << "/" << c.body << "/" << c.to;
    }

    const std::string begin = "--------------------NOLK MAIL PRINT BEGIN-----------\r\n";
    const std::string end = "\r\n\r\n--------------------NOLK MAIL PRINT END-----------\r\n";
    // Every %TONAME in the body is replaced, not just the first.
    EXPECT_EQ(BuildPrintText("Wang;", "c@x;", Gbk("主题"), Gbk("您好%TONAME，%TONAME"), {}, "Wang"),
              Gbk(("" + begin + "收件人: Wang;\r\n抄  送: c@x;\r\n主  题: 主题\r\n内  容: \r\n\r\n您好Wang，Wang\r\n\r\n附  件: \r\n" +
                   end).c_str()));
    // An empty name simply removes the placeholder, turning "b%TONAME" into "b". Attachments are
    // put in angle brackets with nothing between them.
    EXPECT_EQ(BuildPrintText("a@x;", "", "s", "b%TONAME", {"/p/one", "/p/two"}, ""),
              Gbk(("" + begin + "收件人: a@x;\r\n抄  送: \r\n主  题: s\r\n内  容: \r\n\r\nb\r\n\r\n附  件: \r\n</p/one></p/two>" +
                   end).c_str()));
}
