// The compose window offscreen: the checks before a send against a real SMTP server, the
// attachment list with the real file dialog, head and foot, reuse of a filed message, and
// printing to PDF read back with pdftotext.
#include "mail/ComposeDialog.h"
#include "mail/MailTestSupport.h"
#include "mail/core/MailSettings.h"
#include "mail/core/SentMailStore.h"

#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <cstdlib>
#include <sstream>

using namespace mail;
using mailtest::Click;
using mailtest::Command;
using mailtest::InTempFolder;
using mailtest::SmtpServer;
using mailtest::WhenShown;

namespace {

// Source literals are UTF-8, while box texts, captions and settings are compared in GBK.
std::string Gbk(const char* utf8)
{
    return platform::Utf8ToGbk(utf8);
}

QLineEdit* Edit(QWidget* d, int id)
{
    return static_cast<QLineEdit*>(platform::GetDlgItem(d, id));
}

QPlainTextEdit* BodyEdit(QWidget* d)
{
    return static_cast<QPlainTextEdit*>(platform::GetDlgItem(d, 227));
}

// Gives the attachment paths in list order as GBK bytes, which equal the plain strings as long as
// the paths are ASCII.
std::vector<std::string> Listed(QWidget* d)
{
    auto* list = static_cast<QComboBox*>(platform::GetDlgItem(d, 226));
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i) {
        out.push_back(platform::QStringToGbk(list->itemText(i)));
    }
    return out;
}

// Holds what a compose test needs: a folder of its own, settings, scripted box answers and the
// window. A test changes the settings first and then calls Open, because the window is built on
// what has been saved by then.
class Compose : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings.SetEmail("agent@example.test");
        settings.SetServer("127.0.0.1");
        settings.SetAccountName("agent");
    }
    // Writes the settings and opens a window on them.
    void Open(std::string content = "", std::vector<std::string> attachments = {})
    {
        // Saving comes before the construction, so a setting changed after Open does not reach
        // this window.
        settings.SaveMailConfig();
        dialog = std::make_unique<ComposeDialog>(std::move(content), SendOverrides{}, std::move(attachments));
        dialog->show();
    }
    std::vector<std::string> BoxTexts() const { return mailtest::ShownTexts(boxes); }

    InTempFolder cwd{"cwd"};
    MailSettings settings;
    platform::MessageBoxScript boxes;
    // Declared last and so destroyed first, while the box script and the folder still exist.
    std::unique_ptr<ComposeDialog> dialog;
};

} // namespace

TEST_F(Compose, ChecksBeforeSendingAndSendsAtTheLimits)
{
    SmtpServer server = SmtpServer::Start("smtp");
    // The port is known only once the server runs, and it must be set before Open saves the
    // settings.
    settings.SetPort(std::to_string(server.port));
    Open();
    boxes.Answer({platform::IDOK, platform::IDOK, platform::IDOK});
    // Each of the three clicks breaks one rule only, so each box can be tied to its check: a
    // subject of 61 characters, a body of 65537, and a To of blanks, which counts as empty.
    Edit(dialog.get(), 221)->setText(QStringLiteral("to@example.test"));
    Edit(dialog.get(), 223)->setText(QString(61, u's'));
    BodyEdit(dialog.get())->setPlainText(QString(65536, u'b'));
    Click(dialog.get(), 258);
    Edit(dialog.get(), 223)->setText(QString(60, u's'));
    BodyEdit(dialog.get())->setPlainText(QString(65537, u'b'));
    Click(dialog.get(), 258);
    BodyEdit(dialog.get())->setPlainText(QString(65536, u'b'));
    Edit(dialog.get(), 221)->setText(QStringLiteral("   "));
    Click(dialog.get(), 258);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"邮件主题太长，请修正!", "邮件内容太长，请修正!", "请添入收件人!"}));
    // None of the refused sends may reach the server.
    EXPECT_EQ(server.Delivered(), "");

    // The subject of 60 and the body of 65536 are still in place, so this send runs at both limits
    // and must pass.
    Edit(dialog.get(), 221)->setText(QStringLiteral("to@example.test"));
    Click(dialog.get(), 258);
    EXPECT_EQ(Edit(dialog.get(), 221)->text(), QStringLiteral("to@example.test;")) << "the To text ends with ;";
    const std::string json = server.Delivered();
    EXPECT_NE(json.find("\"subject\": \"" + std::string(60, 's') + "\""), std::string::npos) << json;
    // Still the three earlier boxes: a send that works shows none.
    EXPECT_EQ(boxes.Shown().size(), 3u);
    EXPECT_TRUE(dialog->isVisible()) << "the window stays after a send";

    // Esc runs the exit command.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dialog.get(), &esc);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(Compose, AttachmentsThroughTheFileDialog)
{
    // Must be set before Open, since the attachment controls are disabled without it.
    settings.SetAttachmentsAllowed(1);
    Open();
    const std::string folder = testsupport::MakeTempFolder("files");
    testsupport::WriteFile(folder + "/a.txt", "a");
    testsupport::WriteFile(folder + "/b.txt", "b");
    // One answer is enough, because only the second pick of a.txt shows a box.
    boxes.Answer({platform::IDOK});
    for (const char* name : {"/a.txt", "/b.txt", "/a.txt"}) {
        const QString path = QString::fromStdString(folder + name);
        // Typed into the dialog's file name box, as a user does, then 打开.
        mailtest::WhenFileDialog([path](QFileDialog* d) {
            d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
            // accept is protected in QFileDialog, so it is called by name through the meta object.
            QMetaObject::invokeMethod(d, "accept");
        });
        Click(dialog.get(), 224);
    }
    // The files stand in the order they were picked, and the repeated one is not added again.
    EXPECT_EQ(Listed(dialog.get()), (std::vector<std::string>{folder + "/a.txt", folder + "/b.txt"}));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"文件已存在"});
    // Browsing in another folder must not move the working folder, where the mail files are kept.
    EXPECT_EQ(std::filesystem::current_path().string(), cwd.Folder());

    auto* list = static_cast<QComboBox*>(platform::GetDlgItem(dialog.get(), 226));
    // Removes b.txt at index 1; a.txt stays and becomes current, so another remove would have a
    // target.
    list->setCurrentIndex(1);
    Click(dialog.get(), 228);
    EXPECT_EQ(Listed(dialog.get()), std::vector<std::string>{folder + "/a.txt"});
    EXPECT_EQ(list->currentIndex(), 0);
    Click(dialog.get(), 229);
    EXPECT_TRUE(Listed(dialog.get()).empty());
    // Removing from the empty list must simply return.
    Click(dialog.get(), 228);
}

TEST_F(Compose, AttachmentsNotAllowedStillListTheCallersPaths)
{
    // Attachments are left at the default here. The user can neither add nor remove any, but paths
    // passed in by the caller are still listed; the test does not create these files.
    Open("", {"/x/one", "/x/two"});
    for (int id : {226, 224, 228, 229}) {
        EXPECT_FALSE(platform::GetDlgItem(dialog.get(), id)->isEnabled()) << id;
    }
    EXPECT_EQ(Listed(dialog.get()), (std::vector<std::string>{"/x/one", "/x/two"}));
}

TEST_F(Compose, NewHeadAndFootReplaceTheOldOnesInTheBody)
{
    settings.SetMailHead("HEAD1");
    settings.SetMailFoot("FOOT1");
    Open("text");
    // Opens the settings dialog, replaces head and foot, and confirms. The handler is set up
    // before the click, as it has to be waiting when the dialog shows.
    auto change = [&](const char* head, const char* foot) {
        WhenShown("邮件设置", [=](QDialog* d) {
            Edit(d, 201)->setText(QString::fromUtf8(head));
            Edit(d, 202)->setText(QString::fromUtf8(foot));
            Click(d, 1);
        });
        Click(dialog.get(), 256);
    };
    // Only the head changes. The body becomes the new head, a blank line, the text, a blank line
    // and the old foot.
    change("新头", "FOOT1");
    const QString body = BodyEdit(dialog.get())->toPlainText();
    EXPECT_TRUE(body.startsWith(QString::fromUtf8("新头\n\ntext\n\n"))) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("FOOT1")));
    // A separate settings object reads the file, which shows that the dialog saved the head and
    // did not only change the window.
    MailSettings saved;
    saved.LoadMailConfig();
    EXPECT_EQ(saved.MailHead(), Gbk("新头"));

    // A head edited by hand is not found, so it stays; the foot still changes.
    BodyEdit(dialog.get())->setPlainText(body.mid(0).replace(QString::fromUtf8("新头"), QStringLiteral("HAND")));
    change("NEWER", "FOOT2");
    const QString after = BodyEdit(dialog.get())->toPlainText();
    EXPECT_TRUE(after.startsWith(QStringLiteral("HAND\n\ntext"))) << after.toStdString();
    EXPECT_FALSE(after.contains(QStringLiteral("NEWER")));
    EXPECT_TRUE(after.contains(QStringLiteral("FOOT2")));
    EXPECT_FALSE(after.contains(QStringLiteral("FOOT1")));
}

TEST_F(Compose, AFiledMessageIsReusedAndSendsBothAttachments)
{
    SmtpServer server = SmtpServer::Start("smtp");
    settings.SetPort(std::to_string(server.port));
    settings.SetAttachmentsAllowed(1);
    const std::string folder = testsupport::MakeTempFolder("files");
    // The bytes are not printable, so the test also shows that binary content arrives unchanged.
    testsupport::WriteFile(folder + "/one.bin", std::string(100, '\x01'));
    testsupport::WriteFile(folder + "/two.txt", "two");
    SentMailStore store;
    // Files a message directly in the store, so the sent mail window has exactly one row to offer.
    ASSERT_TRUE(store.FileSentMail("again@example.test", {"cc@example.test"}, "Again", {folder + "/one.bin", folder + "/two.txt"},
                                   "Body"));
    Open();
    WhenShown("已发过的邮件", [](QDialog* d) {
        auto* list = static_cast<QTreeWidget*>(platform::GetDlgItem(d, 211));
        // A failing ASSERT leaves only this lambda, not the test around it.
        ASSERT_EQ(list->topLevelItemCount(), 1);
        list->setCurrentItem(list->topLevelItem(0));
        Click(d, 251);
    });
    // Opens the sent mail window, where the handler picks the row and presses the reuse button.
    // Every field of the open compose window is then filled from the filed message.
    Command(dialog.get(), 32776);
    EXPECT_EQ(Edit(dialog.get(), 221)->text(), QStringLiteral("again@example.test"));
    EXPECT_EQ(Edit(dialog.get(), 222)->text(), QStringLiteral("cc@example.test;"));
    EXPECT_EQ(Edit(dialog.get(), 223)->text(), QStringLiteral("Again"));
    EXPECT_EQ(BodyEdit(dialog.get())->toPlainText(), QStringLiteral("Body"));
    EXPECT_EQ(Listed(dialog.get()), (std::vector<std::string>{folder + "/one.bin", folder + "/two.txt"}));

    Click(dialog.get(), 258);
    const std::string json = server.Delivered();
    // The server reports attachment data as hex: a hundred bytes of 01 become "01" a hundred
    // times, and "two" becomes 74776f.
    std::string hundred;
    for (int i = 0; i < 100; ++i) {
        hundred += "01";
    }
    EXPECT_NE(json.find("{\"name\": \"" + folder + "/one.bin\", \"data\": \"" + hundred + "\"}"), std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"name\": \"" + folder + "/two.txt\", \"data\": \"74776f\"}"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("cc": ["cc@example.test"])"), std::string::npos) << json;
    // The store is read again because the compose window filed the new message through its own
    // access, not through this object.
    ASSERT_TRUE(store.LoadSentMail({}));
    EXPECT_EQ(store.Entries().size(), 2u) << "the new send is filed too";
}

TEST_F(Compose, PrintsTheMessageToPdfAndLeavesNoTextFile)
{
    const std::string tmp = testsupport::MakeTempFolder("tmp");
    // Points temporary files to an empty folder of the test's own, so that a leftover can be
    // noticed at the end. It has to happen before printing.
    setenv("TMPDIR", tmp.c_str(), 1);
    const std::string pdf = testsupport::MakeTempFolder("out") + "/mail.pdf";
    // The target is static and holds for every compose window until it is set back at the end.
    ComposeDialog::SetPrintTarget({"", pdf});
    Open();
    Edit(dialog.get(), 221)->setText(QStringLiteral("wang@example.test;"));
    Edit(dialog.get(), 222)->setText(QStringLiteral("li@example.test;"));
    Edit(dialog.get(), 223)->setText(QString::fromUtf8("行程单"));
    BodyEdit(dialog.get())->setPlainText(QString::fromUtf8("尊敬的%TONAME：\n您的行程已确认。"));

    // Prints the open message and returns the text lines of the PDF. The flag only labels a
    // failure message.
    auto printed = [&](bool withAttachments) {
        // Without this, a print that wrote nothing could pass on the PDF of an earlier call.
        std::filesystem::remove(pdf);
        boxes.Answer({platform::IDOK});
        Command(dialog.get(), 32777);
        testsupport::ProgramRun run = testsupport::RunProgram({"pdftotext", "-layout", pdf, "-"});
        EXPECT_EQ(run.exitCode, 0) << run.err << (withAttachments ? " with" : " without");
        std::vector<std::string> lines;
        std::istringstream in(run.out);
        // PDF text keeps words, not the width of blank runs: runs read as one blank.
        for (std::string line; std::getline(in, line);) {
            std::string words;
            for (char c : line) {
                // A form feed, which pdftotext puts at a page end, counts as a blank. A blank is
                // dropped at the start of a line or after another one, so "a   b" becomes "a b".
                if (c == '\f' || c == ' ') {
                    c = ' ';
                    if (words.empty() || words.back() == ' ') {
                        continue;
                    }
                }
                words += c;
            }
            while (!words.empty() && words.back() == ' ') {
                words.pop_back();
            }
            // Lines without words are skipped, so the spacing between paragraphs does not matter.
            if (!words.empty()) {
                lines.push_back(words);
            }
        }
        return lines;
    };
    // %TONAME leaves nothing behind for this recipient, and the attachment heading is printed even
    // with an empty list.
    EXPECT_EQ(printed(false), (std::vector<std::string>{
                                  "--------------------NOLK MAIL PRINT BEGIN-----------",
                                  "收件人: wang@example.test;",
                                  "抄 送: li@example.test;",
                                  "主 题: 行程单",
                                  "内 容:",
                                  "尊敬的：",
                                  "您的行程已确认。",
                                  "附 件:",
                                  "--------------------NOLK MAIL PRINT END-----------",
                              }));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, Gbk("确实要打印此邮件吗?"));
    EXPECT_EQ(boxes.Shown()[0].caption, Gbk("提示"));
    EXPECT_EQ(boxes.Shown()[0].Buttons(), platform::MB_OKCANCEL);

    settings.SetAttachmentsAllowed(1);
    // The old window goes first; Open would otherwise build the new one while the old still
    // exists.
    dialog.reset();
    Open("", {"/p/one.pdf", "/p/two.txt"});
    Edit(dialog.get(), 221)->setText(QStringLiteral("a@example.test;"));
    const std::vector<std::string> lines = printed(true);
    // Guards the subtractions below, which would wrap around on a shorter list.
    ASSERT_GE(lines.size(), 3u);
    // Counted from the end: the closing line is last, all attachments share the line before it,
    // and the heading comes before that.
    EXPECT_EQ(lines[lines.size() - 3], "附 件:");
    EXPECT_EQ(lines[lines.size() - 2], "</p/one.pdf></p/two.txt>");

    // With the question cancelled nothing may be printed. The PDF of the last print is removed
    // first, or the check would find that one.
    boxes.Answer({platform::IDCANCEL});
    std::filesystem::remove(pdf);
    Command(dialog.get(), 32777);
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "the text file is removed once printed";
    EXPECT_FALSE(std::filesystem::exists(cwd.Folder() + "/NOLKMP.TXT"));
    // Sets the static target back so that later tests do not print to this path.
    ComposeDialog::SetPrintTarget({});
}
