// The mail component's core: protected passwords, the settings file, Base64, the MIME
// lines, recipients and the SMTP/SOCKS5 dialogue fed as a server would feed it.
#include "mail/core/Base64Codec.h"
#include "mail/core/MailSettings.h"
#include "mail/core/MailTexts.h"
#include "mail/core/MimeMessage.h"
#include "mail/core/Recipients.h"
#include "mail/core/ShortGuid.h"
#include "mail/core/SmtpDialogue.h"

#include "platform/DataProtection.h"
#include "platform/Text.h"
#include "mail/MailTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace mail;

namespace {

std::string Gbk(const char* utf8)
{
    return platform::Utf8ToGbk(utf8);
}

// Runs the test in a folder of its own: the settings file lives in the current directory.
class InFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_old = std::filesystem::current_path();
        m_folder = testsupport::MakeTempFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::current_path(m_folder);
    }
    void TearDown() override { std::filesystem::current_path(m_old); }

    std::string Ini() const { return testsupport::ReadFile(m_folder + "/nolkmail.ini"); }

    std::filesystem::path m_old;
    std::string m_folder;
};

} // namespace

TEST(DataProtection, SealsForThisUserOnly)
{
    const std::string secret = Gbk("密码pa\x80ss") + std::string("\0tail", 5);
    std::string sealed = platform::ProtectText(secret);
    ASSERT_TRUE(platform::IsProtectedText(sealed));
    // Base64 output can hold any two letters by chance; the secret's own bytes it cannot.
    EXPECT_EQ(sealed.find(secret.substr(0, 6)), std::string::npos);
    std::string opened;
    ASSERT_TRUE(platform::UnprotectText(sealed, opened));
    EXPECT_EQ(opened, secret);
    EXPECT_NE(platform::ProtectText(secret), sealed) << "a fresh nonce each time";

    struct stat st {};
    ASSERT_EQ(stat(platform::DataProtectionKeyPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::string altered = sealed;
    altered[10] = altered[10] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(platform::UnprotectText(altered, opened));
    EXPECT_FALSE(platform::UnprotectText("plain", opened));
    EXPECT_FALSE(platform::UnprotectText("KDP1:!!!!", opened));

    // Another user's key (here: a new key) cannot open it.
    std::filesystem::remove(platform::DataProtectionKeyPath());
    EXPECT_FALSE(platform::UnprotectText(sealed, opened));
}

TEST_F(InFolder, MissingFileGivesDefaults)
{
    MailSettings s;
    s.LoadMailConfig();
    EXPECT_EQ(s.Port(), "");
    EXPECT_EQ(s.UseProxy(), 0);
    EXPECT_EQ(s.AttachmentsAllowed(), 0);
    EXPECT_EQ(s.NeedsAuthentication(), 0);
    EXPECT_EQ(s.MaxAttachments(), 0);
    EXPECT_EQ(s.MailHead(), "");
    EXPECT_FALSE(s.Changed());
    EXPECT_FALSE(std::filesystem::exists(m_folder + "/nolkmail.ini")) << "reading writes nothing";
}

TEST_F(InFolder, ReadsValuesAsTheFileHoldsThem)
{
    testsupport::WriteFile(m_folder + "/nolkmail.ini",
                           "[ACCOUNT]\r\nNAME=" + std::string(150, 'n') +
                               "\r\nPWD=hand written\r\nPROXY=yes\r\nPORT=25\r\nPROXYPWD=" + std::string(150, 'p') +
                               "\r\n[NOLKMAIL]\r\nATTACHISALLOW=1\r\nMAXATTACHNUM=\r\n");
    MailSettings s;
    s.LoadMailConfig();
    EXPECT_EQ(s.AccountName(), std::string(99, 'n'));
    EXPECT_EQ(s.Password(), "hand written") << "a plain password still works";
    EXPECT_EQ(s.ProxyPassword(), std::string(150, 'p')) << "passwords are read whole";
    EXPECT_EQ(s.UseProxy(), 0);
    EXPECT_EQ(s.Port(), "25");
    EXPECT_EQ(s.AttachmentsAllowed(), 1);
    EXPECT_EQ(s.MaxAttachments(), 0);
}

TEST_F(InFolder, SavesInOrderWithPasswordsSealed)
{
    {
        MailSettings s;
        s.SetAccountName("agent");
        s.SetPassword(Gbk("秘密"));
        s.SetEmail("agent@example.test");
        s.SetServer("127.0.0.1");
        s.SetPort("2525");
        s.SetProxyUser("pu");
        s.SetProxyPassword("proxy secret");
        s.SetMailHead(Gbk("您好"));
        s.SetAttachmentsAllowed(1);
        s.SetMaxAttachments(5);
        // Discarded with unwritten changes: it writes itself.
    }
    const std::string ini = Ini();
    EXPECT_EQ(ini.find(Gbk("秘密")), std::string::npos);
    EXPECT_EQ(ini.find("proxy secret"), std::string::npos);

    // An independent reader sees the sections and keys in the file's order.
    testsupport::ProgramRun run = testsupport::RunProgram(
        {"/usr/bin/python3", "-c",
         "import configparser,sys\n"
         "c=configparser.RawConfigParser(); c.optionxform=str\n"
         "c.read_string(open(sys.argv[1],encoding='gbk').read())\n"
         "for s in c.sections(): print(s+':'+','.join(c[s].keys()))\n"
         "print(c['ACCOUNT']['PWD'][:5], c['MAILOPTION']['MAILHEAD'])",
         m_folder + "/nolkmail.ini"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "ACCOUNT:NAME,PWD,EMAIL,SMTP,PORT,PROXY,PROXYADDRESS,PROXYPORT,PROXYUSER,PROXYPWD\n"
                       "MAILOPTION:MAILFOOT,MAILHEAD\n"
                       "NOLKMAIL:MAXATTACHNUM,ATTACHISALLOW,CERISNEED\n"
                       "KDP1: 您好\n");

    MailSettings back;
    back.LoadMailConfig();
    EXPECT_EQ(back.Password(), Gbk("秘密"));
    EXPECT_EQ(back.ProxyPassword(), "proxy secret");
    EXPECT_EQ(back.MaxAttachments(), 5);
}

TEST_F(InFolder, HandWrittenPlainPasswordIsSavedSealed)
{
    testsupport::WriteFile(m_folder + "/nolkmail.ini", "[ACCOUNT]\r\nPWD=plainpw\r\n");
    MailSettings s;
    s.LoadMailConfig();
    ASSERT_EQ(s.Password(), "plainpw");
    s.SaveMailConfig();
    EXPECT_EQ(Ini().find("plainpw"), std::string::npos);
    MailSettings back;
    back.LoadMailConfig();
    EXPECT_EQ(back.Password(), "plainpw");
}

TEST_F(InFolder, FollowsTheCurrentDirectory)
{
    MailSettings s;
    s.SetServer("first.test");
    s.SaveMailConfig();
    std::string other = testsupport::MakeTempFolder("other-cwd");
    std::filesystem::current_path(other);
    MailSettings fresh;
    fresh.LoadMailConfig();
    EXPECT_EQ(fresh.Server(), "");
    EXPECT_FALSE(std::filesystem::exists(other + "/nolkmail.ini"));
}

TEST(Base64Codec, EncodesAndDecodes)
{
    const std::map<std::string, std::string> cases = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"}, {std::string("\0\xff\xfe", 3), "AP/+"},
    };
    Base64Codec codec;
    for (const auto& [plain, encoded] : cases) {
        codec.Encode(plain.data(), plain.size());
        EXPECT_EQ(codec.Output(), encoded);
        EXPECT_EQ(codec.OutputBuffer()[codec.OutputLength()], '\0');
        codec.Decode(encoded.c_str());
        EXPECT_EQ(codec.Output(), plain);
    }
    codec.Decode(" Zm9v\r\nYmFy\t");
    EXPECT_EQ(codec.Output(), "foobar") << "blanks and control bytes 7-13 are skipped";
    EXPECT_STREQ(codec.Encode("user"), "dXNlcg==");
}

TEST(ShortGuid, TwentyUpperCaseHexDigits)
{
    std::string a = MakeShortGuid(), b = MakeShortGuid();
    EXPECT_EQ(a.size(), 20u);
    EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_NE(a, b);
}

namespace {

struct Notices {
    std::vector<std::string> shown;
    MailNotify Sink()
    {
        return [this](const std::string& text) { shown.push_back(text); };
    }
};

MimeInputs Inputs(std::string body)
{
    MimeInputs in;
    in.from = "me@example.test";
    in.to = "you@example.test";
    in.subject = "hi";
    in.body = std::move(body);
    in.guid = "0123456789ABCDEF0123";
    return in;
}

} // namespace

TEST(MimeMessage, BodyLinesOf57Bytes)
{
    Notices n;
    struct Case {
        size_t bytes;
        std::vector<size_t> lineLengths;  // without CR LF
    };
    for (const Case& c : {Case{0, {0}}, Case{57, {76}}, Case{58, {76, 4}}, Case{114, {76, 76}}}) {
        MimeLines m = BuildMimeMessage(Inputs(std::string(c.bytes, 'x')), n.Sink());
        ASSERT_EQ(m.text.size(), 4 + c.lineLengths.size() + 1) << c.bytes;
        for (size_t i = 0; i < c.lineLengths.size(); ++i) {
            EXPECT_EQ(m.text[4 + i].size(), c.lineLengths[i] + 2) << c.bytes;
            EXPECT_TRUE(m.text[4 + i].ends_with("\r\n"));
        }
        EXPECT_EQ(m.text.back(), "\r\n");
    }
    MimeLines m = BuildMimeMessage(Inputs("x"), n.Sink());
    EXPECT_EQ(m.text[3], "Content-Transfer-Encoding: base64\r\n\r\n");
    EXPECT_EQ(m.header[7], "    boundary=\"=====000_nolk_0123456789ABCDEF0123_=====\"\r\n\r\n");
    EXPECT_EQ(m.closing, "\r\n--=====000_nolk_0123456789ABCDEF0123_=====--\r\n\r\n");
    EXPECT_TRUE(m.attachments.empty());
    EXPECT_TRUE(n.shown.empty());
}

TEST(MimeMessage, HeadersCannotBeInjected)
{
    Notices n;
    MimeInputs in = Inputs("x");
    in.subject = "Hello\r\nBcc: x@y";
    in.cc = {"a@example.test", "b@example.test"};
    MimeLines m = BuildMimeMessage(in, n.Sink());
    EXPECT_EQ(m.header[2], "CC: a@example.test, b@example.test\r\n");
    EXPECT_EQ(m.header[3], "Subject: Hello  Bcc: x@y\r\n");
}

TEST(MimeMessage, Attachments)
{
    Notices n;
    std::string folder = testsupport::MakeTempFolder("attach");
    std::string hundred(100, '\0');
    for (size_t i = 0; i < hundred.size(); ++i) {
        hundred[i] = static_cast<char>(i * 7);
    }
    testsupport::WriteFile(folder + "/a.bin", hundred);
    testsupport::WriteFile(folder + "/empty.bin", "");
    testsupport::WriteFile(folder + "/q\"uote\\.bin", "q");
    testsupport::WriteFile(folder + "/big.bin", "");
    std::filesystem::resize_file(folder + "/big.bin", kMaxAttachmentBytes + 1);

    MimeInputs in = Inputs("x");
    in.attachmentsAllowed = true;
    in.attachments = {folder + "/a.bin", folder + "/missing.bin", folder + "/empty.bin", folder + "/big.bin",
                      folder + "/q\"uote\\.bin"};
    MimeLines m = BuildMimeMessage(in, n.Sink());
    ASSERT_EQ(n.shown.size(), 2u);
    EXPECT_EQ(n.shown[0], Gbk("打开文件") + folder + "/missing.bin" + Gbk("错!"));
    EXPECT_EQ(n.shown[1], Gbk("附件") + folder + "/big.bin" + Gbk("超过10M，未附上!"));

    // a.bin: six part lines, 76 + 60 characters, the blank item; then the other paths.
    ASSERT_GE(m.attachments.size(), 9u);
    EXPECT_EQ(m.attachments[2], "      name=\"" + folder + "/a.bin\"\r\n");
    EXPECT_EQ(m.attachments[6].size(), 78u);
    EXPECT_EQ(m.attachments[7].size(), 62u);
    EXPECT_TRUE(m.attachments[7].ends_with("==\r\n"));
    Base64Codec codec;
    std::string joined = m.attachments[6].substr(0, 76) + m.attachments[7].substr(0, 60);
    codec.Decode(joined.c_str());
    EXPECT_EQ(codec.Output(), hundred);
    EXPECT_EQ(m.attachments[8], "\r\n");
    EXPECT_EQ(m.attachments[9], "\r\n") << "the missing file leaves only its blank item";
    // empty.bin: six part lines, one empty line item, the blank item.
    EXPECT_EQ(m.attachments[16], "\r\n");
    EXPECT_EQ(m.attachments[17], "\r\n");
    EXPECT_EQ(m.attachments[18], "\r\n") << "the file over 10 MiB leaves only its blank item";
    EXPECT_EQ(m.attachments[21], "      name=\"" + folder + "/q\\\"uote\\\\.bin\"\r\n");
    EXPECT_EQ(m.attachments[24], "      filename=\"" + folder + "/q\\\"uote\\\\.bin\"\r\n\r\n");

    in.attachmentsAllowed = false;
    EXPECT_TRUE(BuildMimeMessage(in, n.Sink()).attachments.empty());
}

namespace {

using mailtest::InTempFolder;

ContactRecord MakeContact(const std::string& name, const std::string& email)
{
    ContactRecord record = EmptyContact();
    SetFieldText(record.name, name);
    SetFieldText(record.email, email);
    return record;
}

} // namespace

TEST(Recipients, ResolvesPicksAndTypedAddresses)
{
    InTempFolder cwd("book");
    ContactStore book;
    ASSERT_TRUE(book.Open({}));
    ASSERT_EQ(book.AppendContact(MakeContact("Wang", "wang@example.test")), 0);
    ASSERT_EQ(book.AppendContact(MakeContact("Li", "li@example.test")), 0);
    const std::string id1 = book.Entries()[0].id;
    const std::string id2 = book.Entries()[1].id;
    struct Case {
        const char* name;
        RecipientInputs in;
        std::vector<std::string> to, cc, notices;
    };
    const std::vector<Case> cases = {
        {"typed", {{}, {}, "a@x.test; b@x.test;", "c@x.test;"}, {"a@x.test"}, {"c@x.test", "b@x.test"}, {}},
        {"picks replace their names",
         {{id1, "GONE"}, {id2}, "Wang;d@x.test;", "Li;"},
         {"wang@example.test"},
         {"li@example.test", "d@x.test"},
         {}},
        {"bad parts",
         {{}, {}, "nobody;a@x.test;<e@x.test>;;", ""},
         {"a@x.test"},
         {},
         {"nobody", "<e@x.test>", ""}},
        {"text after the last ; is ignored", {{}, {}, "a@x.test;b@x.test", ""}, {"a@x.test"}, {}, {}},
    };
    for (const Case& c : cases) {
        Notices n;
        Recipients r = ResolveRecipients(c.in, &book, n.Sink());
        EXPECT_EQ(r.to, c.to) << c.name;
        EXPECT_EQ(r.cc, c.cc) << c.name;
        std::vector<std::string> expected;
        for (const std::string& part : c.notices) {
            expected.push_back(Gbk("非法邮件地址!") + part);
        }
        EXPECT_EQ(n.shown, expected) << c.name;
    }
}

namespace {

// Drives a dialogue as a server would and records what it sends.
struct Session {
    explicit Session(SmtpQueueInputs q = Queue(), bool proxy = false, SmtpTarget target = {"127.0.0.1", 25})
        : dialogue(BuildSmtpQueue(q), Message(), target, proxy, "pu", "pp")
    {
    }

    static SmtpQueueInputs Queue()
    {
        SmtpQueueInputs q;
        q.mailFrom = "me@x.test";
        q.firstTo = "you@x.test";
        return q;
    }
    static MimeLines Message()
    {
        MimeLines m;
        m.header = {"From: me@x.test\r\n"};
        m.text = {".starts with a dot\r\n", "..two\r\n"};
        m.closing = "\r\n--end--\r\n";
        return m;
    }

    SmtpDialogue::Step Feed(std::string_view bytes)
    {
        SmtpDialogue::Step s = dialogue.OnData(bytes);
        Take(s);
        return s;
    }
    void Take(const SmtpDialogue::Step& s)
    {
        for (const std::string& line : s.sends) {
            sent += line;
        }
        if (s.failed) {
            failure = s.message;
        }
        finished = finished || s.finished;
    }

    SmtpDialogue dialogue;
    std::string sent;
    std::string failure;
    bool finished = false;
};

} // namespace

TEST(SmtpDialogue, WholeSessionWithDotStuffing)
{
    Session s;
    s.Feed("220-first\r\n220 second\r\n");
    EXPECT_EQ(s.sent, "EHLO localhost\r\n");
    s.Feed("250-hi\r\n250 8BITMIME\r\n");
    s.Feed("250 ok\r\n");
    s.Feed("250 ok\r\n");
    s.Feed("354 go\r\n");
    s.Feed("250 queued\r\n");
    s.Feed("221 bye\r\n");
    EXPECT_TRUE(s.finished);
    EXPECT_EQ(s.sent,
              "EHLO localhost\r\nMAIL FROM: <me@x.test>\r\nRCPT TO: <you@x.test>\r\nDATA\r\n"
              "From: me@x.test\r\n..starts with a dot\r\n...two\r\n\r\n--end--\r\n \r\n.\r\nQUIT\r\n");
    EXPECT_EQ(s.dialogue.Progress(), s.dialogue.ProgressMaximum());
}

TEST(SmtpDialogue, RepliesSplitOrSharingAReadAreEachTakenWhole)
{
    Session s;
    for (const char* piece : {"22", "0-multi\r", "\n220 line\r\n250-hi\r\n", "250 done\r\n250 sender ok\r\n"}) {
        s.Feed(piece);
    }
    EXPECT_TRUE(s.failure.empty()) << platform::GbkToUtf8(s.failure);
    EXPECT_EQ(s.sent, "EHLO localhost\r\nMAIL FROM: <me@x.test>\r\nRCPT TO: <you@x.test>\r\n");
}

TEST(SmtpDialogue, FailuresAndFallbacks)
{
    {
        Session s;
        s.Feed("220 hi\r\n");
        s.Feed("502 what\r\n");
        EXPECT_EQ(s.sent, "EHLO localhost\r\nHELO localhost\r\n") << "HELO only after a 5xx to EHLO";
        s.Feed("250 ok\r\n");
        EXPECT_TRUE(s.sent.ends_with("MAIL FROM: <me@x.test>\r\n"));
        s.Feed("250 ok\r\n");
        s.Feed("550 no such user\r\n");
        EXPECT_EQ(s.failure, Gbk("没有这个用户"));
        EXPECT_TRUE(s.Feed("250 late\r\n").sends.empty()) << "a failed session sends nothing more";
    }
    {
        Session s;
        s.Feed("220 hi\r\n");
        s.Feed("250-" + std::string(SmtpReplyReader::kMaxPending, 'x'));
        EXPECT_EQ(s.failure, Gbk("未知错误!"));
    }
    {
        Session s;
        for (int i = 0; i < SmtpDialogue::kMaxTicks; ++i) {
            s.Take(s.dialogue.OnTick());
        }
        EXPECT_TRUE(s.failure.empty());
        s.Take(s.dialogue.OnTick());
        EXPECT_EQ(s.failure, Gbk("连接超时!"));
    }
}

TEST(SmtpDialogue, StartTlsBeforeAuthentication)
{
    SmtpQueueInputs q = Session::Queue();
    q.authenticate = true;
    q.user = "user";
    q.password = "pw";
    Session s(q);
    s.Feed("220 hi\r\n");
    s.Feed("250-hi\r\n250-AUTH LOGIN\r\n250 STARTTLS\r\n");
    EXPECT_EQ(s.sent, "EHLO localhost\r\nSTARTTLS\r\n");
    SmtpDialogue::Step step = s.Feed("220 go ahead\r\n250 injected before the handshake\r\n");
    EXPECT_TRUE(step.startTls);
    s.Take(s.dialogue.OnTlsEstablished());
    EXPECT_TRUE(s.sent.ends_with("STARTTLS\r\nEHLO localhost\r\n"));
    s.Feed("250-hi\r\n250 STARTTLS\r\n");
    EXPECT_TRUE(s.sent.ends_with("EHLO localhost\r\nAUTH LOGIN\r\n")) << "no second STARTTLS inside TLS";
    s.Feed("334 VXNlcm5hbWU6\r\n");
    s.Feed("334 UGFzc3dvcmQ6\r\n");
    EXPECT_TRUE(s.sent.ends_with("AUTH LOGIN\r\ndXNlcg==\r\ncHc=\r\n"));

    Session bad(q);
    bad.Feed("220 hi\r\n");
    bad.Feed("250 STARTTLS\r\n");
    bad.Feed("220 go\r\n");
    bad.Take(bad.dialogue.OnTlsFailed());
    EXPECT_EQ(bad.failure, Gbk("建立加密连接失败!"));
    EXPECT_EQ(bad.sent.find("AUTH"), std::string::npos);
}

TEST(SmtpDialogue, Socks5Negotiation)
{
    struct Case {
        const char* name;
        SmtpTarget target;
        std::string replies;  // everything the proxy sends, then the server's greeting
        std::string expectSent;
        std::string failure;  // UTF-8
    };
    const std::string greeting = "220 hi\r\n";
    const std::vector<Case> cases = {
        {"no auth, dotted", {"10.1.2.3", 25}, std::string("\x05\x00\x05\x00\x00\x01\x0a\x01\x02\x03\x00\x19", 12) + greeting,
         std::string("\x05\x02\x00\x02\x05\x01\x00\x01\x0a\x01\x02\x03\x00\x19", 14) + "EHLO localhost\r\n", ""},
        {"user/password, by name", {"mail.test", 587},
         std::string("\x05\x02\x01\x00\x05\x00\x00\x03\x09mail.test\x02\x4b", 20) + greeting,
         std::string("\x05\x02\x00\x02\x01\x02pu\x02pp\x05\x01\x00\x03\x09mail.test\x02\x4b", 27) +
             "EHLO localhost\r\n",
         ""},
        {"IPv6 bound address", {"10.1.2.3", 25},
         std::string("\x05\x00\x05\x00\x00\x04", 6) + std::string(18, '\0') + greeting, "", ""},
        {"refused method", {"10.1.2.3", 25}, std::string("\x05\xff", 2), std::string("\x05\x02\x00\x02", 4),
         "代理响应错误!"},
        {"not SOCKS5", {"10.1.2.3", 25}, std::string("\x04\x00", 2), std::string("\x05\x02\x00\x02", 4),
         "连接代理发生错误!"},
        {"credentials refused", {"10.1.2.3", 25}, std::string("\x05\x02\x01\x01", 4), "",
         "通过代理连接服务器失败!"},
        {"connect refused", {"10.1.2.3", 25}, std::string("\x05\x00\x05\x05\x00\x01", 6), "",
         "通过代理连接服务器失败!"},
    };
    for (const Case& c : cases) {
        // Byte by byte and all at once give the same.
        for (bool oneByOne : {false, true}) {
            Session s(Session::Queue(), true, c.target);
            s.Take(s.dialogue.OnConnected());
            if (oneByOne) {
                for (char b : c.replies) {
                    s.Feed(std::string_view(&b, 1));
                }
            } else {
                s.Feed(c.replies);
            }
            EXPECT_EQ(s.failure, Gbk(c.failure.c_str())) << c.name;
            if (!c.expectSent.empty()) {
                EXPECT_EQ(testsupport::ToHex(s.sent), testsupport::ToHex(c.expectSent)) << c.name;
            }
            if (c.failure.empty()) {
                EXPECT_FALSE(s.dialogue.InProxyMode()) << c.name;
                EXPECT_TRUE(s.sent.ends_with("EHLO localhost\r\n")) << c.name;
            }
        }
    }
}
