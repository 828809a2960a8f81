// The mail object made from the real module by ProgID and class id, its properties, and
// SendMail opening the compose window, offscreen, driven through the window's controls.
#include "mail/IMail.h"
#include "mail/MailTestSupport.h"
#include "mail/core/MailSettings.h"

#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"
#include "support/Peers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>

using namespace mail;
using mailtest::InTempFolder;
using mailtest::WhenShown;

namespace {

const char* kCompose = "邮件 NolkMail Component";

std::string Gbk(const char* utf8)
{
    return platform::Utf8ToGbk(utf8);
}

std::string Body(QDialog* d)
{
    const QString text = static_cast<QPlainTextEdit*>(platform::GetDlgItem(d, 227))->toPlainText();
    return platform::QStringToGbk(QString(text).replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
}

std::vector<std::string> AttachmentsListed(QDialog* d)
{
    auto* list = static_cast<QComboBox*>(platform::GetDlgItem(d, 226));
    std::vector<std::string> paths;
    for (int i = 0; i < list->count(); ++i) {
        paths.push_back(list->itemText(i).toStdString());
    }
    return paths;
}

// Runs the exit command of the compose window's menu.
void Exit(QDialog* d)
{
    mailtest::Command(d, 32786);
}

class MailObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The module comes from the build's program folder.
        setenv("KAVLO_HOME", testsupport::BinDir().c_str(), 1);
        ASSERT_TRUE(RegisterMailComponent());
        std::string error;
        mail = platform::CreateComponent<IMail>(kMailProgId, &error);
        ASSERT_NE(mail, nullptr) << error;
    }
    void TearDown() override { mail.reset(); }

    InTempFolder cwd{"cwd"};
    platform::MessageBoxScript boxes;
    std::unique_ptr<IMail> mail;
};

} // namespace

TEST_F(MailObject, MadeByEitherProgIdOrItsClassId)
{
    for (std::string_view name : {std::string_view("NolkMail.Mail.1"), std::string_view("nolkmail.mail"), kMailClsid}) {
        std::string error;
        EXPECT_NE(platform::CreateComponent<IMail>(name, &error), nullptr) << name << ": " << error;
    }
    EXPECT_EQ(platform::CreateComponent<IMail>("{00000000-0000-0000-0000-000000000000}"), nullptr);
}

TEST_F(MailObject, PropertiesAndDefaultsFromTheSettingsFile)
{
    std::string text = "unchanged";
    EXPECT_EQ(mail->put_bstrMailServerAddress(nullptr), platform::E_POINTER);
    EXPECT_EQ(mail->get_bstrMailServerAddress(nullptr), platform::S_OK);
    ASSERT_EQ(mail->put_bstrUesrname("agent"), platform::S_OK);
    ASSERT_EQ(mail->get_bstrUesrname(&text), platform::S_OK);
    EXPECT_EQ(text, "agent");
    ASSERT_EQ(mail->put_bstrPassword("s3cret"), platform::S_OK);
    ASSERT_EQ(mail->get_bstrPassword(&text), platform::S_OK);
    EXPECT_EQ(text, "") << "the password is never handed out";

    // No settings file: empty texts and zeros.
    ASSERT_EQ(mail->GetDefaultAttribute(), platform::S_OK);
    long flag = -1;
    int port = -1;
    mail->get_bstrMailServerAddress(&text);
    EXPECT_EQ(text, "");
    mail->get_bstrUesrname(&text);
    EXPECT_EQ(text, "");
    mail->get_bNeedCerti(&flag);
    EXPECT_EQ(flag, 0);
    mail->get_bAttachmentAllowed(&flag);
    EXPECT_EQ(flag, 0);
    mail->get_bstrMailServerPort(&port);
    EXPECT_EQ(port, 0);

    {
        MailSettings s;
        s.SetServer("smtp.example.test");
        s.SetPort("2525");
        s.SetAccountName("box");
        s.SetPassword("pw");
        s.SetNeedsAuthentication(1);
        s.SetAttachmentsAllowed(1);
        s.SaveMailConfig();
    }
    ASSERT_EQ(mail->GetDefaultAttribute(), platform::S_OK);
    mail->get_bstrMailServerAddress(&text);
    EXPECT_EQ(text, "smtp.example.test");
    mail->get_bstrMailServerPort(&port);
    EXPECT_EQ(port, 2525);
    mail->get_bstrUesrname(&text);
    EXPECT_EQ(text, "box");
    mail->get_bNeedCerti(&flag);
    EXPECT_EQ(flag, 1);
    mail->get_bAttachmentAllowed(&flag);
    EXPECT_EQ(flag, 1);
    mail->get_bstrPassword(&text);
    EXPECT_EQ(text, "");
}

TEST_F(MailObject, SendMailOpensTheComposeWindowWithItsBody)
{
    {
        MailSettings s;
        s.SetMailHead(Gbk("您好："));
        s.SetMailFoot(Gbk("此致"));
        s.SetAccountName(Gbk("售票处"));
        s.SaveMailConfig();
    }
    std::string shownBody;
    bool attachEnabled = true;
    WhenShown(kCompose, [&](QDialog* d) {
        shownBody = Body(d);
        attachEnabled = platform::GetDlgItem(d, 224)->isEnabled();
        Exit(d);
    });
    const std::time_t now = std::time(nullptr);
    EXPECT_EQ(mail->SendMail(Gbk("行程单").c_str(), 0, 0, nullptr), platform::S_OK);
    std::tm local{};
    localtime_r(&now, &local);
    char date[64];
    std::strftime(date, sizeof date, "%Y 年%m 月%d 日", &local);
    EXPECT_EQ(shownBody, Gbk("您好：") + "\r\n\r\n" + Gbk("行程单") + "\r\n\r\n" + std::string(44, ' ') + Gbk("此致") +
                             "\r\n\r\n" + std::string(68, ' ') + Gbk("售票处") + "\r\n" + std::string(62, ' ') +
                             Gbk(date));
    EXPECT_FALSE(attachEnabled);
    EXPECT_EQ(mail->SendMail(nullptr, 0, 0, nullptr), platform::E_POINTER);
    EXPECT_EQ(boxes.Shown().size(), 0u);
}

TEST_F(MailObject, AttachmentListCases)
{
    const std::vector<std::string> three = {"/f/one", "/f/two", "/f/three"};
    struct Case {
        const char* name;
        int maxAttachments;
        long bAttachment;
        bool withList;
        int answer;  // to the question, 0 for none
        platform::HRESULT result;
        int windows;
        std::vector<std::string> listed;
        std::string box;
    };
    const std::vector<Case> cases = {
        {"no list", 2, 1, false, 0, platform::S_OK, 0, {}, "错!附件列表为空或类型不对!"},
        {"three over two, OK", 2, 1, true, platform::IDOK, platform::S_OK, 1, {"/f/one", "/f/two"},
         "是否继续？继续将提取前2个附件，多余的省略!"},
        {"three over two, cancel", 2, 1, true, platform::IDCANCEL, platform::E_INVALIDARG, 0, {},
         "是否继续？继续将提取前2个附件，多余的省略!"},
        {"maximum 0", 0, 1, true, platform::IDOK, platform::S_OK, 1, {}, "是否继续？继续将提取前0个附件，多余的省略!"},
        {"within the maximum", 5, 1, true, 0, platform::S_OK, 1, three, ""},
        {"bAttachment 0 ignores the list", 0, 0, true, 0, platform::S_OK, 1, {}, ""},
    };
    for (const Case& c : cases) {
        {
            MailSettings s;
            s.SetMaxAttachments(c.maxAttachments);
            s.SaveMailConfig();
        }
        platform::MessageBoxScript script;
        script.Answer({c.answer ? c.answer : platform::IDOK});
        int windows = 0;
        std::vector<std::string> listed;
        WhenShown(kCompose, [&](QDialog* d) {
            ++windows;
            listed = AttachmentsListed(d);
            Exit(d);
        });
        EXPECT_EQ(mail->SendMail("text", c.bAttachment, 3, c.withList ? &three : nullptr), c.result) << c.name;
        mailtest::StopWatching();
        EXPECT_EQ(windows, c.windows) << c.name;
        EXPECT_EQ(listed, c.listed) << c.name;
        const auto shown = script.Shown();
        ASSERT_EQ(shown.size(), c.box.empty() ? 0u : 1u) << c.name;
        if (!c.box.empty()) {
            EXPECT_EQ(shown[0].text, Gbk(c.box.c_str())) << c.name;
            if (c.answer) {
                EXPECT_EQ(shown[0].caption, Gbk("附件太多")) << c.name;
                EXPECT_EQ(shown[0].Buttons(), platform::MB_OKCANCEL) << c.name;
                EXPECT_EQ(shown[0].Icon(), platform::MB_ICONINFORMATION) << c.name;
            }
        }
    }
}

TEST_F(MailObject, SendingReachesARealServerThroughTheOverridesAndFilesTheMessage)
{
    mailtest::SmtpServer server = mailtest::SmtpServer::Start("smtp");
    {
        MailSettings s;
        s.SetServer("nowhere.invalid");
        s.SetPort("1");
        s.SetEmail("agent@example.test");
        s.SaveMailConfig();
    }
    ASSERT_EQ(mail->put_bstrMailServerAddress("127.0.0.1"), platform::S_OK);
    ASSERT_EQ(mail->put_bstrMailServerPort(server.port), platform::S_OK);
    WhenShown(kCompose, [&](QDialog* d) {
        static_cast<QLineEdit*>(platform::GetDlgItem(d, 221))->setText(QStringLiteral("first@example.test"));
        static_cast<QLineEdit*>(platform::GetDlgItem(d, 223))->setText(QStringLiteral("Itinerary"));
        static_cast<QPushButton*>(platform::GetDlgItem(d, 258))->click();
        Exit(d);
    });
    EXPECT_EQ(mail->SendMail(Gbk("尊敬的%TONAME").c_str(), 0, 0, nullptr), platform::S_OK);
    const std::string json = server.Delivered();
    EXPECT_NE(json.find(R"("to": ["first@example.test"])"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("subject": "Itinerary")"), std::string::npos) << json;
    EXPECT_EQ(boxes.Shown().size(), 0u);
    EXPECT_NE(mailtest::ReadStore("SendMail.IFO").find("/MAILFROM\t18\t"), std::string::npos)
        << mailtest::ReadStore("SendMail.IFO");
}
