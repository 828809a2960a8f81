// The sending window against real peers on loopback: aiosmtpd (plain, AUTH LOGIN, STARTTLS
// under a test CA), microsocks, and scripted peers for replies a real server will not give
// on demand. Python's email module reads what was delivered.
#include "mail/MailDialogs.h"
#include "mail/SendingDialog.h"
#include "mail/core/MailTexts.h"

#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "support/Peers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

#include <filesystem>

using namespace mail;
using testsupport::Child;

namespace {

const std::string kPython = "/usr/bin/python3";

// Source literals are UTF-8, while the dialog's texts are compared as GBK bytes, so expected texts
// and non-ASCII inputs pass through here first.
std::string Gbk(const char* utf8)
{
    return platform::Utf8ToGbk(utf8);
}

std::string Peer(const char* script)
{
    return testsupport::SourceDir() + "/tests/peers/mail/" + script;
}

// A started peer: its folder, port, and the process.
struct Server {
    std::string folder;
    uint16_t port = 0;
    std::unique_ptr<Child> child;

    // In raw mode the first entry of extra is the scenario and has to follow the script path
    // directly; the rest goes behind --out. {"bad-starttls", "--cert", c, k} becomes raw_peer.py
    // bad-starttls --port P --out F --cert c k. Raw mode therefore needs at least one entry, as
    // front() on an empty vector is undefined.
    static Server Start(const std::string& name, std::vector<std::string> extra, bool raw = false)
    {
        Server s;
        s.folder = testsupport::MakeTempFolder(name);
        s.port = testsupport::FreeLoopbackPort();
        std::vector<std::string> argv = {kPython, Peer(raw ? "raw_peer.py" : "smtp_server.py")};
        if (raw) {
            argv.push_back(extra.front());
            extra.erase(extra.begin());
        }
        argv.insert(argv.end(), {"--port", std::to_string(s.port), "--out", s.folder});
        argv.insert(argv.end(), extra.begin(), extra.end());
        s.child = std::make_unique<Child>(argv);
        // The ready file in the peer's folder marks the end of start-up. This is EXPECT because
        // ASSERT cannot be used in a function that returns a value: after 20 seconds the test is
        // marked failed, but the Server is still returned.
        EXPECT_TRUE(testsupport::WaitUntil([&] { return std::filesystem::exists(s.folder + "/ready"); },
                                           std::chrono::seconds(20)))
            << name;
        return s;
    }
    std::string Received() const { return testsupport::ReadFile(folder + "/received"); }
};

class Sending : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_old = std::filesystem::current_path();
        // SendMail.IFO is named relative to the working directory, so a new folder for each test
        // keeps one test's filed mail out of the next. The port is not set here, because it is
        // known only once a peer has started.
        std::filesystem::current_path(testsupport::MakeTempFolder("cwd"));
        settings.SetEmail("agent@example.test");
        settings.SetServer("127.0.0.1");
        settings.SetAccountName("agent");
        settings.SetPassword("s3cret");
        inputs.recipients.toText = "first@example.test;";
        inputs.subject = "Ticket";
        inputs.body = Gbk("尊敬的%TONAME：您的行程单见附件。");
        // The period is set through the class and outlives a dialog, so it is set again for each
        // test; otherwise the 5 from SilentServerTimesOut would carry over.
        SendingDialog::SetTickPeriod(500);
        // Every box a session may show is answered, so none waits or is reported.
        boxes.Answer({platform::IDOK, platform::IDOK, platform::IDOK});
    }
    void TearDown() override
    {
        // Runs before the working directory is put back, so anything saved under a relative name
        // lands in the temporary folder.
        settings.SaveMailConfig();
        std::filesystem::current_path(m_old);
        // The default TLS configuration belongs to the whole process. Without this step a CA added
        // by TrustCa would still be accepted in later tests, including the one that relies on an
        // unknown CA.
        QSslConfiguration::setDefaultConfiguration(m_defaultTls);
    }

    // Opens the window as the compose window does and waits until it closes by itself.
    bool Send(std::chrono::seconds limit = std::chrono::seconds(30))
    {
        // The previous window is destroyed before the new one is built; a plain assignment would
        // let the two exist side by side for a moment.
        dialog.reset();
        dialog = std::make_unique<SendingDialog>(inputs, settings);
        dialog->open();
        return testsupport::WaitUntil([&] { return dialog->Ended() && !dialog->isVisible(); }, limit);
    }

    // Must run before Send, since a socket takes up the default configuration when it is created.
    void TrustCa(const std::string& caFile)
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.addCaCertificates(QSslCertificate::fromPath(QString::fromStdString(caFile)));
        QSslConfiguration::setDefaultConfiguration(config);
    }

    // The delivered message as Python's email module reads it (JSON).
    std::string ReadDelivered(const Server& server)
    {
        testsupport::ProgramRun run =
            testsupport::RunProgram({kPython, Peer("read_message.py"), server.folder + "/message-1.eml"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.out;
    }

    std::filesystem::path m_old;
    // Captured while the fixture is constructed, ahead of any TrustCa call, so TearDown has the
    // untouched configuration to restore.
    QSslConfiguration m_defaultTls = QSslConfiguration::defaultConfiguration();
    MailSettings settings;
    SendingInputs inputs;
    platform::MessageBoxScript boxes;
    // Declared last and so destroyed first, before the settings and inputs it was built from.
    std::unique_ptr<SendingDialog> dialog;
};

std::string LowerHexNoSpaces(const std::string& bytes)
{
    std::string out;
    static const char* digits = "0123456789abcdef";
    // The bytes must be unsigned: a GBK byte such as 0xD7 would be negative as a signed char and
    // index outside digits. Here it gives 13 and 7, hence "d7".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

} // namespace

// Only the first To address stays the recipient. Further To addresses are appended to the Cc list,
// which gives the envelope order first, copy, second, and the greeting names the first alone.
TEST_F(Sending, DeliversWithoutAuthenticationWithAttachmentsAndCc)
{
    Server server = Server::Start("plain", {});
    settings.SetPort(std::to_string(server.port));
    settings.SetAttachmentsAllowed(1);
    std::string folder = testsupport::MakeTempFolder("files");
    std::string hundred;
    for (int i = 0; i < 100; ++i) {
        // Wraps modulo 256, so the data holds a zero byte (i = 0), a carriage return (i = 1) and
        // bytes above 127 (i = 10 gives 130), which a transfer as plain text would not keep.
        hundred += static_cast<char>(i * 13);
    }
    testsupport::WriteFile(folder + "/itinerary.bin", hundred);
    testsupport::WriteFile(folder + "/empty.txt", "");
    inputs.attachments = {folder + "/itinerary.bin", folder + "/empty.txt"};
    inputs.recipients.toText = "first@example.test; second@example.test;";
    inputs.recipients.ccText = "copy@example.test;";
    // The line break must not let the rest of the subject become a header of its own; the empty
    // bcc list expected below depends on that.
    inputs.subject = "Ticket\r\nBcc: hidden@example.test";

    ASSERT_TRUE(Send());
    EXPECT_TRUE(dialog->Succeeded()) << platform::GbkToUtf8(dialog->FailureMessage());
    EXPECT_EQ(boxes.Shown().size(), 0u);
    EXPECT_EQ(testsupport::ReadFile(server.folder + "/message-1.json"),
              R"({"from": "agent@example.test", "to": ["first@example.test", "copy@example.test", "second@example.test"], "tls": false, "authenticated": false})");
    const std::string json = ReadDelivered(server);
    EXPECT_NE(json.find(R"("cc": ["copy@example.test", "second@example.test"])"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("bcc": [])"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("charset": "gb2312")"), std::string::npos) << json;
    EXPECT_NE(json.find("\"body\": \"" + LowerHexNoSpaces(Gbk("尊敬的first：您的行程单见附件。")) + "\""), std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"name\": \"" + folder + "/itinerary.bin\", \"data\": \"" + LowerHexNoSpaces(hundred) + "\"}"),
              std::string::npos)
        << json;
    // An empty file still travels as a part with its name and no data; it is not dropped.
    EXPECT_NE(json.find("{\"name\": \"" + folder + "/empty.txt\", \"data\": \"\"}"), std::string::npos) << json;
    // A separate store reads SendMail.IFO from the test's working directory, so this checks what
    // reached the disk. The filed copy shows the same split as the envelope: one recipient, the
    // others in cc, each entry closed by a semicolon.
    SentMailStore filed;
    ASSERT_TRUE(filed.LoadSentMail({}));
    ASSERT_EQ(filed.Entries().size(), 1u);
    EXPECT_EQ(filed.Entries()[0].recipient, "first@example.test");
    ASSERT_TRUE(filed.ReadSentMail(filed.Entries()[0].id, {}));
    EXPECT_EQ(filed.Last().cc, "copy@example.test;second@example.test;");
    EXPECT_EQ(filed.Last().attachments, folder + "/itinerary.bin;" + folder + "/empty.txt;");
}

TEST_F(Sending, AuthLoginOverPlainTcpWhenNoStartTlsIsOffered)
{
    Server server = Server::Start("auth", {"--auth", "agent:s3cret"});
    settings.SetPort(std::to_string(server.port));
    settings.SetNeedsAuthentication(1);
    ASSERT_TRUE(Send());
    EXPECT_TRUE(dialog->Succeeded()) << platform::GbkToUtf8(dialog->FailureMessage());
    EXPECT_NE(testsupport::ReadFile(server.folder + "/message-1.json").find(R"("authenticated": true)"),
              std::string::npos);
    const std::string log = testsupport::ReadFile(server.folder + "/commands.log");
    // The log is compared from its start, so an extra command before AUTH LOGIN would fail the
    // test.
    EXPECT_TRUE(log.starts_with("EHLO localhost\nAUTH LOGIN\n")) << log;
}

TEST_F(Sending, StartTlsThenAuthInsideTls)
{
    std::string certFolder = testsupport::MakeTempFolder("certs");
    testsupport::Certificates certs = testsupport::MakeCertificates(certFolder);
    TrustCa(certs.caFile);
    Server server = Server::Start("tls", {"--auth", "agent:s3cret", "--starttls", certs.certFile, certs.keyFile});
    settings.SetPort(std::to_string(server.port));
    settings.SetNeedsAuthentication(1);
    ASSERT_TRUE(Send());
    EXPECT_TRUE(dialog->Succeeded()) << platform::GbkToUtf8(dialog->FailureMessage());
    EXPECT_EQ(testsupport::ReadFile(server.folder + "/message-1.json").find(R"("tls": true, "authenticated": true)") !=
                  std::string::npos,
              true);
    const std::string log = testsupport::ReadFile(server.folder + "/commands.log");
    // EHLO has to be repeated after STARTTLS, because what the server announced before encryption
    // no longer counts. AUTH LOGIN may appear only after that second EHLO.
    EXPECT_TRUE(log.starts_with("EHLO localhost\nSTARTTLS\nEHLO localhost\nAUTH LOGIN\n")) << log;
}

TEST_F(Sending, CertificateThatDoesNotVerifyStopsBeforeAuth)
{
    // The server's certificate comes from a CA nobody trusts here.
    testsupport::Certificates stranger = testsupport::MakeCertificates(testsupport::MakeTempFolder("stranger"));
    Server server = Server::Start("badtls", {"bad-starttls", "--cert", stranger.certFile, stranger.keyFile}, true);
    settings.SetPort(std::to_string(server.port));
    settings.SetNeedsAuthentication(1);
    ASSERT_TRUE(Send());
    EXPECT_FALSE(dialog->Succeeded());
    EXPECT_EQ(dialog->FailureMessage(), Gbk("建立加密连接失败!"));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, Gbk("建立加密连接失败!"));
    // The peer is stopped before its record is read, so the file is no longer growing while the
    // absence of AUTH is checked.
    server.child->Stop();
    const std::string received = server.Received();
    EXPECT_NE(received.find("STARTTLS"), std::string::npos);
    EXPECT_EQ(received.find("AUTH"), std::string::npos) << received;
    EXPECT_EQ(received.find("TLS:"), std::string::npos);
}

TEST_F(Sending, RefusedRecipientEndsTheSession)
{
    Server server = Server::Start("reject", {"--reject-rcpt", "first@example.test"});
    settings.SetPort(std::to_string(server.port));
    ASSERT_TRUE(Send());
    EXPECT_EQ(dialog->FailureMessage(), Gbk("没有这个用户"));
    EXPECT_FALSE(std::filesystem::exists(server.folder + "/message-1.eml"));
}

TEST_F(Sending, SilentServerTimesOut)
{
    // Send gives up after 30 seconds, so the tick is cut from 500 to 5 to let the session's own
    // time-out come first.
    SendingDialog::SetTickPeriod(5);
    Server server = Server::Start("silent", {"silent"}, true);
    settings.SetPort(std::to_string(server.port));
    ASSERT_TRUE(Send());
    EXPECT_EQ(dialog->FailureMessage(), Gbk("连接超时!"));
}

TEST_F(Sending, SplitGreetingAndRepliesAreTakenWhole)
{
    Server server = Server::Start("split", {"split-greeting"}, true);
    settings.SetPort(std::to_string(server.port));
    ASSERT_TRUE(Send());
    EXPECT_TRUE(dialog->Succeeded()) << platform::GbkToUtf8(dialog->FailureMessage());
}

TEST_F(Sending, FailedFilingIsShownAndTheMessageStillGoes)
{
    Server server = Server::Start("filer", {});
    settings.SetPort(std::to_string(server.port));
    // A folder where the store's file would be: it cannot be opened.
    std::filesystem::create_directory("SendMail.IFO");
    ASSERT_TRUE(Send());
    EXPECT_TRUE(dialog->Succeeded());
    // Exactly one box: the filing error is reported, yet the session goes on and counts as
    // succeeded.
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, Gbk("保存邮件错（不影响使用）!"));
    EXPECT_TRUE(std::filesystem::exists(server.folder + "/message-1.eml"));
}

// No server is started and no port set. The missing SendMail.IFO shows that addresses are checked
// before anything is filed.
TEST_F(Sending, NoUsableAddressStopsBeforeConnecting)
{
    inputs.recipients.toText = "a<b@example.test>;";
    ASSERT_TRUE(Send());
    EXPECT_EQ(dialog->FailureMessage(), Gbk("非法邮件地址!"));
    EXPECT_FALSE(std::filesystem::exists("SendMail.IFO"));
    ASSERT_EQ(boxes.Shown().size(), 2u);
    // The box quotes the offending entry as typed, without its closing semicolon.
    EXPECT_EQ(boxes.Shown()[0].text, Gbk("非法邮件地址!") + "a<b@example.test>");
}

TEST_F(Sending, ThroughMicrosocks)
{
    Server server = Server::Start("viasocks", {});
    struct Case {
        const char* name;
        std::string host;
        bool withUser;
    };
    int delivered = 0;
    for (const Case& c : {Case{"dotted, method 00", "127.0.0.1", false}, Case{"by name, method 02", "localhost", true}}) {
        uint16_t proxyPort = testsupport::FreeLoopbackPort();
        std::vector<std::string> argv = {"microsocks", "-i", "127.0.0.1", "-p", std::to_string(proxyPort)};
        // The settings carry user and password in both cases, but only this proxy is started with
        // them, so the first case also covers credentials that the proxy does not ask for.
        if (c.withUser) {
            argv.insert(argv.end(), {"-u", "pu", "-P", "pp"});
        }
        Child proxy(argv);
        ASSERT_TRUE(testsupport::WaitListening(proxyPort));
        settings.SetUseProxy(1);
        settings.SetProxyAddress("127.0.0.1");
        settings.SetProxyPort(std::to_string(proxyPort));
        settings.SetProxyUser("pu");
        settings.SetProxyPassword("pp");
        settings.SetServer(c.host);
        settings.SetPort(std::to_string(server.port));
        ASSERT_TRUE(Send()) << c.name;
        EXPECT_TRUE(dialog->Succeeded()) << c.name << ": " << platform::GbkToUtf8(dialog->FailureMessage());
        ++delivered;
        // One SMTP server serves both cases and numbers its messages onwards, so the second case
        // looks for message-2.eml.
        EXPECT_TRUE(std::filesystem::exists(server.folder + "/message-" + std::to_string(delivered) + ".eml")) << c.name;
    }
}

TEST_F(Sending, ProxyRepliesThatShareAReadOrRefuse)
{
    Server smtp = Server::Start("behind", {});
    Server merged = Server::Start("merged", {"socks-merged", "--target", std::to_string(smtp.port)}, true);
    settings.SetUseProxy(1);
    settings.SetProxyAddress("127.0.0.1");
    // The dialog connects to the scripted proxy, while the server port stays that of the real SMTP
    // peer, which the proxy is given as its target.
    settings.SetProxyPort(std::to_string(merged.port));
    settings.SetPort(std::to_string(smtp.port));
    ASSERT_TRUE(Send());
    EXPECT_TRUE(dialog->Succeeded()) << platform::GbkToUtf8(dialog->FailureMessage());

    Server refuse = Server::Start("refuse", {"socks-refuse"}, true);
    // Only the proxy port changes; the other settings carry over from the session that succeeded,
    // so the refusal is the one difference.
    settings.SetProxyPort(std::to_string(refuse.port));
    ASSERT_TRUE(Send());
    EXPECT_EQ(dialog->FailureMessage(), Gbk("代理响应错误!"));
}
