// Dialogs 204 and 203, offscreen, driven through their controls' ids.
#include "mail/MailDialogs.h"

#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace mail;

namespace {

std::string Gbk(const char* utf8)
{
    return platform::Utf8ToGbk(utf8);
}

QLineEdit* Edit(QWidget* d, int id)
{
    return static_cast<QLineEdit*>(platform::GetDlgItem(d, id));
}

QCheckBox* Box(QWidget* d, int id)
{
    return static_cast<QCheckBox*>(platform::GetDlgItem(d, id));
}

void Click(QWidget* d, int id)
{
    static_cast<QAbstractButton*>(platform::GetDlgItem(d, id))->click();
}

// Records left with changes write "nolkmail.ini" into the current directory: a folder of
// the test's own.
class MailDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_old = std::filesystem::current_path();
        std::filesystem::current_path(testsupport::MakeTempFolder("cwd"));
    }
    void TearDown() override { std::filesystem::current_path(m_old); }
    std::filesystem::path m_old;
};

} // namespace

TEST_F(MailDialog, AccountOpensFromTheRecord)
{
    MailSettings s;
    s.SetProxyAddress("proxy.test");
    s.SetProxyPort("1080");
    s.SetMaxAttachments(4);
    s.SetPassword("pw");
    CAccountDlg d(s);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("帐号设置"));
    EXPECT_FALSE(Box(&d, 206)->isChecked());
    EXPECT_FALSE(Edit(&d, 240)->isEnabled());
    EXPECT_EQ(Edit(&d, 240)->text(), QString()) << "an unused proxy is shown empty";
    EXPECT_EQ(Edit(&d, 243)->text(), QString());
    EXPECT_EQ(Edit(&d, 209)->echoMode(), QLineEdit::Password);
    Click(&d, 206);
    EXPECT_TRUE(Edit(&d, 240)->isEnabled());
    Click(&d, 224);
    EXPECT_TRUE(Edit(&d, 243)->isEnabled());
}

TEST_F(MailDialog, AccountChecksInOrderAndKeepsWhatAnUntickedBoxHides)
{
    struct Case {
        const char* name;
        bool proxy, attach;
        const char *address, *port, *max;
        const char* message;  // UTF-8; null when OK closes
    };
    const Case cases[] = {
        {"address first", true, true, "", "", "", "代理服务器地址为空!"},
        {"then the maximum", true, true, "p.test", "", "", "最大附件数没有设置!"},
        {"then the port", true, false, "p.test", "", "", "代理服务器端口为空!"},
        {"all set", true, true, "p.test", "1080", "3", nullptr},
    };
    for (const Case& c : cases) {
        MailSettings s;
        platform::MessageBoxScript boxes;
        boxes.Answer({platform::IDOK});
        CAccountDlg d(s);
        Box(&d, 206)->setChecked(c.proxy);
        Box(&d, 224)->setChecked(c.attach);
        Edit(&d, 240)->setText(QString::fromUtf8(c.address));
        Edit(&d, 241)->setText(QString::fromUtf8(c.port));
        Edit(&d, 243)->setText(QString::fromUtf8(c.max));
        d.OnOK();
        if (c.message) {
            ASSERT_EQ(boxes.Shown().size(), 1u) << c.name;
            EXPECT_EQ(boxes.Shown()[0].text, Gbk(c.message)) << c.name;
            EXPECT_NE(d.result(), QDialog::Accepted) << c.name;
        } else {
            EXPECT_EQ(boxes.Shown().size(), 0u) << c.name;
            EXPECT_EQ(d.result(), QDialog::Accepted) << c.name;
            EXPECT_EQ(s.ProxyAddress(), "p.test");
            EXPECT_EQ(s.MaxAttachments(), 3);
        }
        }

    // Unticking the proxy keeps the stored address and port.
    MailSettings s;
    s.SetUseProxy(1);
    s.SetProxyAddress("kept.test");
    s.SetProxyPort("1081");
    s.SetAttachmentsAllowed(1);
    s.SetMaxAttachments(7);
    CAccountDlg d(s);
    EXPECT_EQ(Edit(&d, 240)->text(), QStringLiteral("kept.test"));
    Click(&d, 206);
    Click(&d, 224);
    Edit(&d, 208)->setText(QStringLiteral("新用户"));
    d.OnOK();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(s.UseProxy(), 0);
    EXPECT_EQ(s.ProxyAddress(), "kept.test");
    EXPECT_EQ(s.ProxyPort(), "1081");
    EXPECT_EQ(s.MaxAttachments(), 7);
    EXPECT_EQ(s.AttachmentsAllowed(), 0);
    EXPECT_EQ(s.AccountName(), Gbk("新用户"));
}

TEST_F(MailDialog, OptionsPreviewIsExact)
{
    std::string head = Gbk("您好"), foot = "Regards";
    CMailOptionDlg d(head, foot);
    auto* preview = static_cast<QPlainTextEdit*>(platform::GetDlgItem(&d, 204));
    const QString expected = QStringLiteral("您好\n\n") + QString(19, u' ') + QStringLiteral("正文内容") +
                             QString(16, u' ') + QStringLiteral("\n\n") + QString(31, u' ') + QStringLiteral("Regards");
    EXPECT_EQ(preview->toPlainText(), expected);
    Edit(&d, 202)->setText(QStringLiteral("再见"));
    EXPECT_TRUE(preview->toPlainText().endsWith(QStringLiteral("               再见")));
    EXPECT_EQ(CMailOptionDlg::PreviewText("H", "F"),
              "H\r\n\r\n" + std::string(19, ' ') + Gbk("正文内容") + std::string(16, ' ') + "\r\n\r\n" +
                  std::string(31, ' ') + "F");
    d.OnOK();
    EXPECT_EQ(foot, Gbk("再见"));
    EXPECT_EQ(head, Gbk("您好"));
}
