// The address book, the contact dialog and the recipient picker offscreen on a real
// "NoteUser.IFO"; the exchange commands that cannot start a mail program here.
#include "mail/AddressBook.h"
#include "mail/ComposeDialog.h"
#include "mail/MailTestSupport.h"
#include "mail/SentMailDialog.h"
#include "mail/core/MailSettings.h"

#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"
#include "support/Peers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

using namespace mail;
using mailtest::Click;
using mailtest::Command;
using mailtest::InTempFolder;
using mailtest::WhenShown;

namespace {

// Source literals are UTF-8, while record fields and box captions are compared in GBK.
std::string Gbk(const char* utf8)
{
    return platform::Utf8ToGbk(utf8);
}

// The cast is unchecked, so the id must belong to a tree: 231 in the address book, 211 in the
// picker.
QTreeWidget* List(QWidget* d, int id)
{
    return static_cast<QTreeWidget*>(platform::GetDlgItem(d, id));
}

// Gives one column of the top-level rows in the order shown, as UTF-8, so it compares directly
// with plain literals.
std::vector<std::string> Rows(QTreeWidget* list, int column = 0)
{
    std::vector<std::string> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        rows.push_back(list->topLevelItem(i)->text(column).toStdString());
    }
    return rows;
}

void Select(QTreeWidget* list, int row)
{
    list->setCurrentItem(list->topLevelItem(row));
}

// Picks the first row whose first column equals the name. Without a match it records a failure and
// leaves the selection alone, and the test runs on.
void SelectNamed(QTreeWidget* list, const char* name)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->text(0) == QString::fromUtf8(name)) {
            list->setCurrentItem(list->topLevelItem(i));
            return;
        }
    }
    ADD_FAILURE() << "no row " << name;
}

// Fills the contact dialog when it shows and presses OK (and, when OK is refused, cancel).
void FillContact(const char* name, const char* email, std::string remark = "")
{
    // The handler must be set up before the click that opens the dialog. It captures by value
    // because it runs after this function has returned; name and email are copied only as
    // pointers, so callers pass literals.
    WhenShown("添加/修改", [=](QDialog* d) {
        static_cast<QLineEdit*>(platform::GetDlgItem(d, 237))->setText(QString::fromUtf8(name));
        static_cast<QLineEdit*>(platform::GetDlgItem(d, 211))->setText(QString::fromUtf8(email));
        static_cast<QLineEdit*>(platform::GetDlgItem(d, 238))->setText(QStringLiteral("41"));
        static_cast<QComboBox*>(platform::GetDlgItem(d, 232))->setCurrentIndex(1);
        static_cast<QPlainTextEdit*>(platform::GetDlgItem(d, 239))->setPlainText(QString::fromStdString(remark));
        Click(d, 1);
        if (d->isVisible()) {
            Click(d, 2);
        }
    });
}

ContactRecord Contact(const std::string& name, const std::string& email)
{
    // Starting from the empty record gives the fields not set here a defined content.
    ContactRecord r = EmptyContact();
    SetFieldText(r.name, name);
    SetFieldText(r.email, email);
    return r;
}

// Each test gets its own fixture and so a new temporary folder, which keeps one test's
// NoteUser.IFO away from the next. Boxes are answered from the script, and BoxTexts lists all
// those shown so far.
class Book : public ::testing::Test {
protected:
    std::vector<std::string> BoxTexts() const { return mailtest::ShownTexts(boxes); }
    InTempFolder cwd{"cwd"};
    platform::MessageBoxScript boxes;
};

} // namespace

TEST_F(Book, AddChangeDeleteAndClearActOnTheFile)
{
    auto book = std::make_unique<CAddressBookDlg>();
    book->show();
    QTreeWidget* list = List(book.get(), 231);
    // One answer for each box to come: the refused remark, the question before a delete and the
    // question before the clear.
    boxes.Answer({platform::IDOK, platform::IDOK, platform::IDOK});

    FillContact("王", "wang@example.test", std::string(251, 'r'));  // refused: remark too long
    Click(book.get(), 205);
    // 250 bytes is the longest remark the dialog takes; the 251 above are refused and add no row.
    FillContact("王", "wang@example.test", std::string(250, 'r'));
    Click(book.get(), 205);
    ASSERT_EQ(Rows(list), std::vector<std::string>{"王"});
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"备注太长，备注最大250个字节（128汉字）!"});
    {
        book.reset();  // the file is exclusive: read it while no window holds it
        ContactStore store;
        ASSERT_TRUE(store.Open({}));
        store.LoadContacts();
        ContactRecord r = EmptyContact();
        // Number 1 is the first contact, and 0 means it was read. The accepted 250 bytes come back
        // as 247, so the field is shorter than the dialog's limit.
        ASSERT_EQ(store.ReadContact(1, r), 0);
        EXPECT_EQ(FieldText(r.remark), std::string(247, 'r')) << "cut to its field";
        EXPECT_EQ(FieldText(r.sex), Gbk("女"));
        EXPECT_EQ(r.age, 41);
    }
    // The store was closed at the end of the block above, so the new window can open the file and
    // show what was saved.
    book = std::make_unique<CAddressBookDlg>();
    book->show();
    list = List(book.get(), 231);
    ASSERT_EQ(Rows(list), std::vector<std::string>{"王"});

    // A change acts on the selected row and goes through the same dialog as an add. The row is
    // replaced and no second one appears.
    Select(list, 0);
    FillContact("王二", "wang2@example.test");
    Click(book.get(), 208);
    EXPECT_EQ(Rows(list), std::vector<std::string>{"王二"});
    EXPECT_EQ(Rows(list, 1), std::vector<std::string>{"wang2@example.test"});

    // The menu command and the button both add a contact; together with the changed one that makes
    // three rows.
    FillContact("Li", "li@example.test");
    Command(book.get(), 32778);
    FillContact("Zhao", "zhao@example.test");
    Click(book.get(), 205);
    ASSERT_EQ(Rows(list).size(), 3u);
    // Row 1 is Li, between the other two, so the delete must close the gap and keep the order.
    Select(list, 1);
    Click(book.get(), 206);
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"王二", "Zhao"}));
    // The address must be gone from the file itself, not only from the list.
    EXPECT_EQ(mailtest::ReadStore("NoteUser.IFO").find(platform::GbkToUtf8("li@")), std::string::npos);

    Click(book.get(), 207);
    EXPECT_TRUE(Rows(list).empty());
    EXPECT_EQ(mailtest::ReadStore("NoteUser.IFO"), "");
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"备注太长，备注最大250个字节（128汉字）!", "真的要删除此项吗?",
                                                    "真的要清空通讯录吗?"}));
    // Box 1 is the delete question, since box 0 was the refused remark.
    EXPECT_EQ(boxes.Shown()[1].caption, Gbk("提示"));
}

TEST_F(Book, ASecondProcessHoldingTheFileLeavesTheBookEmpty)
{
    {
        // The file holds a contact, so an empty list later comes from the failed open and not from
        // an empty book. The block closes the store before the other process opens it.
        ContactStore store;
        ASSERT_TRUE(store.Open({}));
        ASSERT_EQ(store.AppendContact(Contact("A", "a@example.test")), 0);
    }
    const std::string ready = cwd.Folder() + "/ready";
    testsupport::Child holder({KAVLO_MAIL_STORE_TOOL, "hold", cwd.Folder(), ready});
    // The holder gets this path to report with; waiting for the file makes sure the book is opened
    // only after that.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return std::filesystem::exists(ready); }));
    // The answer is set before the window is built, because the box appears during construction.
    boxes.Answer({platform::IDOK});
    CAddressBookDlg book;
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"打开文件错!"});
    EXPECT_TRUE(Rows(List(&book, 231)).empty());
}

TEST_F(Book, PickerFiltersOnEveryKeystrokeAndRefusesASecondPick)
{
    std::vector<std::string> stored;  // in the file's order
    {
        ContactStore store;
        ASSERT_TRUE(store.Open({}));
        for (const char* name : {"Wang", "Li", "Wu"}) {
            ASSERT_EQ(store.AppendContact(Contact(name, std::string(name) + "@example.test")), 0);
        }
        // The order is read back after closing and reopening, so the test does not assume that
        // entries come in the order they were appended.
        store.Close();
        ASSERT_TRUE(store.Open({}));
        store.LoadContacts();
        for (const ContactEntry& e : store.Entries()) {
            stored.push_back(e.name);
        }
    }
    CRecipientDlg picker(RecipientPicks{});
    picker.show();
    QTreeWidget* list = List(&picker, 211);
    EXPECT_EQ(Rows(list), stored);
    // Matches come latest first.
    std::vector<std::string> withW;
    // The expected list is built by walking the stored order backwards: Wang, Li, Wu would give
    // Wu, Wang.
    for (auto it = stored.rbegin(); it != stored.rend(); ++it) {
        if (it->find('W') != std::string::npos) {
            withW.push_back(*it);
        }
    }
    auto* name = static_cast<QLineEdit*>(platform::GetDlgItem(&picker, 245));
    name->setFocus();
    std::vector<std::vector<std::string>> seen;
    for (const char* key : {"W", "a"}) {
        // The key code is 0 because only the text matters to the line edit. The list is recorded
        // after each key, so W alone must already filter before Wa leaves only Wang.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromLatin1(key));
        QApplication::sendEvent(name, &press);
        seen.push_back(Rows(list));
    }
    EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{withW, {"Wang"}}));

    SelectNamed(list, "Wang");
    Click(&picker, 212);
    // Wang is already a To recipient, so adding the same contact to the other list is refused with
    // a box and that list stays empty.
    boxes.Answer({platform::IDOK});
    Click(&picker, 213);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"你选的收信人已存在!"});
    auto* to = static_cast<QListWidget*>(platform::GetDlgItem(&picker, 215));
    ASSERT_EQ(to->count(), 1);
    EXPECT_TRUE(to->item(0)->text().startsWith(QStringLiteral("Wang <IID>")));
    EXPECT_EQ(static_cast<QListWidget*>(platform::GetDlgItem(&picker, 216))->count(), 0);
    ASSERT_EQ(picker.Picks().ids.size(), 1u);
    // "Wang <IID>" is ten characters long, so the rest of the row from position 10 is the id,
    // which must match the stored pick.
    EXPECT_EQ(to->item(0)->text().mid(10).toStdString(), picker.Picks().ids[0]);

    // The remove button follows the selection, not the content: it is off while the list has a row
    // but none is current, and off again once the row is gone.
    EXPECT_FALSE(platform::GetDlgItem(&picker, 217)->isEnabled());
    to->setCurrentRow(0);
    EXPECT_TRUE(platform::GetDlgItem(&picker, 217)->isEnabled());
    Click(&picker, 217);
    EXPECT_EQ(to->count(), 0);
    EXPECT_TRUE(picker.Picks().ids.empty());
    EXPECT_FALSE(platform::GetDlgItem(&picker, 217)->isEnabled());
}

TEST_F(Book, ASendDropsThePickOfADeletedContact)
{
    // The server comes first because its port goes into the settings, which must be saved before
    // the compose window is built.
    mailtest::SmtpServer server = mailtest::SmtpServer::Start("smtp");
    {
        MailSettings s;
        s.SetEmail("agent@example.test");
        s.SetServer("127.0.0.1");
        s.SetPort(std::to_string(server.port));
        s.SaveMailConfig();
        ContactStore store;
        ASSERT_TRUE(store.Open({}));
        ASSERT_EQ(store.AppendContact(Contact("Wang", "wang@example.test")), 0);
        ASSERT_EQ(store.AppendContact(Contact("Li", "li@example.test")), 0);
    }
    ComposeDialog compose("", SendOverrides{}, {});
    compose.show();
    // Wang goes to To and Li to the copy list, then OK hands both picks back to the compose
    // window.
    WhenShown("添加", [](QDialog* d) {
        QTreeWidget* list = List(d, 211);
        SelectNamed(list, "Wang");
        Click(d, 212);
        SelectNamed(list, "Li");
        Click(d, 213);
        Click(d, 1);
    });
    Click(&compose, 219);
    auto* to = static_cast<QLineEdit*>(platform::GetDlgItem(&compose, 221));
    EXPECT_EQ(to->text(), QStringLiteral("Wang;"));
    EXPECT_EQ(static_cast<QLineEdit*>(platform::GetDlgItem(&compose, 222))->text(), QStringLiteral("Li;"));
    // A typed address beside the picked name gives the send one recipient that does not depend on
    // the book.
    to->setText(to->text() + QStringLiteral("x@example.test;"));

    boxes.Answer({platform::IDOK, platform::IDOK});
    // Deletes Wang while the compose window still holds the pick, then closes the book.
    WhenShown("通讯簿", [](QDialog* d) {
        SelectNamed(List(d, 231), "Wang");
        Click(d, 206);
        d->reject();
    });
    Click(&compose, 215);
    Click(&compose, 258);
    const std::string json = server.Delivered();
    EXPECT_NE(json.find(R"("to": ["x@example.test"])"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("cc": ["li@example.test"])"), std::string::npos) << json;
    // The pick is dropped without a word; its name left in the To text is no address.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"真的要删除此项吗?", "非法邮件地址!Wang"}));
}

TEST_F(Book, TheExchangeCommandsReportThatNoMailProgramStarts)
{
    // One answer for each of the three commands, two in the address book and one in the sent mail
    // window.
    boxes.Answer({platform::IDOK, platform::IDOK, platform::IDOK});
    CAddressBookDlg book;
    book.show();
    for (uint32_t command : {32779u, 32780u}) {
        Command(&book, command);
    }
    CSentMailDlg sent;
    sent.show();
    Click(&sent, 254);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>(3, "CreateDispatch() failed w/error 0x80040154"));
    // A closed window may still exist as a hidden widget, so only a visible one with this title is
    // a failure.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(widget->isVisible() && widget->windowTitle() == QString::fromUtf8("导入导出"))
            << "the progress window closes";
    }
}
