// The back-office settings dialog with its server adder and advanced parameters over a real
// application and its Kavlo3.ini, driven through their widgets; and the waiting popup.
#include "ModalAnswer.h"
#include "ShellTestSupport.h"

#include "platform/Profile.h"
#include "platform/Text.h"
#include "platform/Resources.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"
#include "terminal/shell/DlgAddServer.h"
#include "terminal/shell/DlgPnrAdvanced.h"
#include "terminal/shell/DlgUserParam.h"
#include "terminal/shell/DlgWaiting.h"
#include "terminal/shell/KavloApp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Gives null both when the dialog has no control of that id and when the control is of another
// class. Shown relies on the second case to tell a line edit from a combo box.
template <typename T>
T* Item(const QWidget* dialog, int id)
{
    return qobject_cast<T*>(platform::GetDlgItem(dialog, id));
}

// The assertion leaves Press alone, so a missing button is reported with its id and the calling
// test goes on. click() runs the connected handlers before it returns; where they open a modal
// dialog, Press comes back once that dialog has ended.
void Press(const QWidget* dialog, int id)
{
    auto* button = Item<QAbstractButton>(dialog, id);
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

// Answers the next modal dialog of type D: `fill` edits it, then OK (or Cancel).
template <typename D>
void AnswerNext(std::function<void(D&)> fill, bool ok = true)
{
    // Must be set up before the Press that opens the dialog, because that Press does not return
    // while the dialog is open. The lambda runs after AnswerNext has returned, so it holds `fill`
    // and `ok` by value.
    shelltest::WhenModal<D>([fill, ok](D& dialog) {
        if (fill)
            fill(dialog);
        Press(&dialog, ok ? 1 : 2);
    });
}

// Replaces what the edit holds: everything is selected first, so the first character typed
// overwrites it. An empty `text` sends no key and leaves the old content standing. Key events go
// through the edit's own input handling and emit textEdited, which setText would not.
void Type(QWidget* dialog, int id, const QString& text)
{
    auto* edit = Item<QLineEdit>(dialog, id);
    ASSERT_NE(edit, nullptr) << id;
    edit->selectAll();
    // One key press per character, with its text, as a keyboard or input method gives it.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
    }
}

class BackOffice : public testing::Test {
protected:
    void SetUp() override
    {
        // The order of these steps matters: the ini is on disk and the program folder taken before
        // LoadWebSettings reads the file, and all of it is done before a test builds its first
        // dialog.
        ASSERT_TRUE(platform::LoadLanguageModule("KavloCn"));
        m_folder = shelltest::ProgramFolder();
        testsupport::WriteFile(m_folder + "/Kavlo3.ini",
                               "[Ziviroz]\nUsername=agent\nServer=b.example:8080\n"
                               "Serverlist=a.example:81,b.example:8080,c.example:82\nShowRmkBo=YES\n"
                               "Posturl=/post\nUserparam=UID\nPswparam=PWD\nCenterurl=center\nDispurl=disp\n");
        m_app = std::make_unique<CKavloApp>(std::vector<std::string>{"-KavloStartOuter"});
        m_app->TakeProgramFolder();
        m_app->LoadWebSettings();
        // The ini written above has no password entry, so the password is put into the
        // application's settings in memory. The tests can then tell whether it reaches the dialog
        // and whether a new one leaks into the file.
        WebSettings web = m_app->GetWebSettings();
        web.password = "s3cret-pw";
        m_app->SetWebSettings(web);
    }

    std::string Ini(const char* key) const
    {
        char value[256] = {};
        platform::GetPrivateProfileString("Ziviroz", key, "<none>", value, sizeof value,
                                          (m_folder + "/Kavlo3.ini").c_str());
        return value;
    }

    // Tries the line edit first and falls back to the combo box's current entry. The id must name
    // one of these two kinds of control.
    static std::string Shown(const QWidget* dialog, int id)
    {
        if (auto* edit = Item<QLineEdit>(dialog, id))
            return edit->text().toStdString();
        return Item<QComboBox>(dialog, id)->currentText().toStdString();
    }

    std::string m_folder;
    // The dialogs get this as a raw pointer. They are locals of the test bodies, so they are gone
    // before the fixture releases the application.
    std::unique_ptr<CKavloApp> m_app;
};

TEST_F(BackOffice, TheDialogShowsTheSettingsAndOkStoresThemWithoutThePassword)
{
    CDlgUserParam dialog(nullptr, m_app.get());
    EXPECT_EQ(Shown(&dialog, CDlgUserParam::kUserEdit), "agent");
    EXPECT_EQ(Shown(&dialog, CDlgUserParam::kPasswordEdit), "s3cret-pw");
    EXPECT_EQ(Item<QLineEdit>(&dialog, CDlgUserParam::kPasswordEdit)->echoMode(), QLineEdit::Password);
    // The ini's Server entry "b.example:8080" is split: the list shows the host and the port edit
    // shows 8080.
    EXPECT_EQ(Shown(&dialog, CDlgUserParam::kServerList), "b.example");
    EXPECT_EQ(Item<QComboBox>(&dialog, CDlgUserParam::kServerList)->count(), 3);
    EXPECT_EQ(Shown(&dialog, CDlgUserParam::kPortEdit), "8080");
    EXPECT_TRUE(Item<QCheckBox>(&dialog, CDlgUserParam::kRemarkCheck)->isChecked());

    // Typing reaches the working copy at once, not the application.
    Type(&dialog, CDlgUserParam::kUserEdit, QString(40, QChar('n')));
    Type(&dialog, CDlgUserParam::kPasswordEdit, "new-pw");
    EXPECT_EQ(dialog.WorkingCopy().web.password, "new-pw");
    EXPECT_EQ(m_app->GetWebSettings().password, "s3cret-pw");
    // The digits before the first other character count, so "9x" ends up as port 9 and is saved as
    // "b.example:9".
    Type(&dialog, CDlgUserParam::kPortEdit, "9x");
    Item<QCheckBox>(&dialog, CDlgUserParam::kRemarkCheck)->setChecked(false);
    Press(&dialog, 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    const WebSettings web = m_app->GetWebSettings();
    // Forty characters were typed and thirty are kept, in the application and in the ini alike.
    EXPECT_EQ(web.userName, std::string(30, 'n'));
    EXPECT_EQ(web.password, "new-pw");
    EXPECT_EQ(web.host, "b.example");
    EXPECT_EQ(web.port, 9);
    EXPECT_FALSE(m_app->ShowRemarks());
    EXPECT_EQ(Ini("Username"), std::string(30, 'n'));
    EXPECT_EQ(Ini("Server"), "b.example:9");
    EXPECT_EQ(Ini("ShowRmkBo"), "NO");
    // The changed port belongs to the chosen server setting alone: Server now says 9 while the
    // list entry for b.example keeps 8080.
    EXPECT_EQ(Ini("Serverlist"), "a.example:81,b.example:8080,c.example:82");
    // Searches the whole file, so the password would be found under whatever key it was written.
    EXPECT_EQ(testsupport::ReadFile(m_folder + "/Kavlo3.ini").find("new-pw"), std::string::npos);
}

TEST_F(BackOffice, APortThatIsNoNumberReadsAsZeroAndCancelChangesNothing)
{
    {
        CDlgUserParam dialog(nullptr, m_app.get());
        Type(&dialog, CDlgUserParam::kUserEdit, "other");
        Type(&dialog, CDlgUserParam::kPortEdit, "port");
        Press(&dialog, 2);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    // The name and port typed before Cancel stayed in the dialog's working copy, so neither the
    // application nor the ini has them.
    EXPECT_EQ(m_app->GetWebSettings().userName, "agent");
    EXPECT_EQ(m_app->GetWebSettings().port, 8080);
    EXPECT_EQ(Ini("Username"), "agent");

    CDlgUserParam dialog(nullptr, m_app.get());
    Type(&dialog, CDlgUserParam::kPortEdit, "port");
    Press(&dialog, 1);
    EXPECT_EQ(m_app->GetWebSettings().port, 0);
    EXPECT_EQ(Ini("Server"), "b.example:0");
}

TEST_F(BackOffice, DeletingAServerSelectsItsNeighbourAndTheLastOneEmptiesTheServer)
{
    struct Case {
        int chosen;             // the entry deleted
        const char* selected;   // the entry then selected
        const char* port;
    };
    // The entry that moves into the freed index is selected, or the one before it when the last
    // was deleted. With a, b, c at 0, 1, 2: deleting 2 selects b, deleting 0 selects b, deleting 1
    // selects c. Each round builds a new dialog from the untouched application, so deletions do
    // not add up.
    for (const Case& c : {Case{2, "b.example", "8080"}, Case{0, "b.example", "8080"}, Case{1, "c.example", "82"}}) {
        CDlgUserParam dialog(nullptr, m_app.get());
        auto* list = Item<QComboBox>(&dialog, CDlgUserParam::kServerList);
        list->setCurrentIndex(c.chosen);
        // Setting the index from code does not emit QComboBox's activated signal, which stands for
        // a user's choice, so the handler is called directly to make the choice take effect.
        dialog.OnServerChosen(c.chosen);
        Press(&dialog, CDlgUserParam::kDeleteButton);
        EXPECT_EQ(list->count(), 2) << c.chosen;
        EXPECT_EQ(Shown(&dialog, CDlgUserParam::kServerList), c.selected) << c.chosen;
        EXPECT_EQ(Shown(&dialog, CDlgUserParam::kPortEdit), c.port) << c.chosen;
        EXPECT_EQ(dialog.WorkingCopy().web.host, c.selected) << c.chosen;
    }
    // Down to none: no server, port 0; the application has its list until OK.
    CDlgUserParam dialog(nullptr, m_app.get());
    // Starts on b.example, the configured server. Deleting it selects c.example, deleting that
    // selects a.example, and the third press leaves nothing to select.
    for (int k = 0; k < 3; ++k)
        Press(&dialog, CDlgUserParam::kDeleteButton);
    EXPECT_EQ(Item<QComboBox>(&dialog, CDlgUserParam::kServerList)->count(), 0);
    EXPECT_EQ(dialog.WorkingCopy().web.host, "");
    EXPECT_EQ(Shown(&dialog, CDlgUserParam::kPortEdit), "0");
    EXPECT_EQ(m_app->ServerList().size(), 3u);
    Press(&dialog, 1);
    EXPECT_TRUE(m_app->ServerList().empty());
    EXPECT_EQ(m_app->GetWebSettings().host, "");
    EXPECT_EQ(m_app->GetWebSettings().port, 0);
}

TEST_F(BackOffice, AddingAServerSelectsItAndAListedOneKeepsItsPort)
{
    CDlgUserParam dialog(nullptr, m_app.get());
    AnswerNext<CDlgAddServer>([](CDlgAddServer& add) {
        EXPECT_EQ(Shown(&add, CDlgAddServer::kPortEdit), "80");
        // The blanks around the address are dropped, so the list gets "d.example".
        Type(&add, CDlgAddServer::kAddressEdit, "  d.example ");
        Type(&add, CDlgAddServer::kPortEdit, "443");
    });
    Press(&dialog, CDlgUserParam::kAddButton);
    EXPECT_EQ(Item<QComboBox>(&dialog, CDlgUserParam::kServerList)->count(), 4);
    EXPECT_EQ(Shown(&dialog, CDlgUserParam::kServerList), "d.example");
    EXPECT_EQ(Shown(&dialog, CDlgUserParam::kPortEdit), "443");

    // Listed already, empty, or cancelled: nothing changes.
    AnswerNext<CDlgAddServer>([](CDlgAddServer& add) {
        // a.example is already listed with port 81; the port 1 typed here must not replace it.
        Type(&add, CDlgAddServer::kAddressEdit, "a.example");
        Type(&add, CDlgAddServer::kPortEdit, "1");
    });
    Press(&dialog, CDlgUserParam::kAddButton);
    // Nothing but blanks counts as an empty address, even though the dialog is closed with OK.
    AnswerNext<CDlgAddServer>([](CDlgAddServer& add) { Type(&add, CDlgAddServer::kAddressEdit, "   "); });
    Press(&dialog, CDlgUserParam::kAddButton);
    AnswerNext<CDlgAddServer>([](CDlgAddServer& add) { Type(&add, CDlgAddServer::kAddressEdit, "e.example"); },
                              false);
    Press(&dialog, CDlgUserParam::kAddButton);
    // One comparison covers all three attempts: a.example still has 81, and neither an empty name
    // nor e.example has come in. The map is sorted by host, and the saved Serverlist below has the
    // same order.
    EXPECT_EQ(dialog.WorkingCopy().servers,
              (std::map<std::string, int>{{"a.example", 81}, {"b.example", 8080}, {"c.example", 82}, {"d.example", 443}}));
    EXPECT_EQ(Shown(&dialog, CDlgUserParam::kServerList), "d.example");
    Press(&dialog, 1);
    EXPECT_EQ(Ini("Serverlist"), "a.example:81,b.example:8080,c.example:82,d.example:443");
    EXPECT_EQ(Ini("Server"), "d.example:443");
}

TEST_F(BackOffice, AdvancedTextsComeBackTrimmedOnlyWhereTheyShouldAndReachTheAppWithOk)
{
    CDlgUserParam dialog(nullptr, m_app.get());
    AnswerNext<CDlgPnrAdvanced>([](CDlgPnrAdvanced& advanced) {
        EXPECT_EQ(Shown(&advanced, CDlgPnrAdvanced::kPostUrlEdit), "/post");
        EXPECT_EQ(Shown(&advanced, CDlgPnrAdvanced::kCenterUrlEdit), "center");
        Type(&advanced, CDlgPnrAdvanced::kPostUrlEdit, " /login ");
        Type(&advanced, CDlgPnrAdvanced::kUserParamEdit, " user ");
        Type(&advanced, CDlgPnrAdvanced::kPswParamEdit, "pass ");
        Type(&advanced, CDlgPnrAdvanced::kCenterUrlEdit, "  home.example/bo  ");
        Type(&advanced, CDlgPnrAdvanced::kDispUrlEdit, " disp.example ");
    });
    Press(&dialog, CDlgUserParam::kAdvancedButton);
    const WebSettings& copy = dialog.WorkingCopy().web;
    // The post URL and the two parameter names keep their blanks exactly as typed, while the
    // centre and display URLs are trimmed at both ends.
    EXPECT_EQ(copy.postUrl, " /login ");
    EXPECT_EQ(copy.userParam, " user ");
    EXPECT_EQ(copy.pswParam, "pass ");
    EXPECT_EQ(copy.centerUrl, "home.example/bo");
    EXPECT_EQ(copy.dispUrl, "disp.example");
    // OK in the advanced dialog reaches only the working copy of the settings dialog; the
    // application changes when that dialog is accepted too.
    EXPECT_EQ(m_app->GetWebSettings().centerUrl, "center");

    // Cancelled, the advanced dialog gives nothing back.
    AnswerNext<CDlgPnrAdvanced>([](CDlgPnrAdvanced& advanced) { Type(&advanced, CDlgPnrAdvanced::kDispUrlEdit, "x"); },
                                false);
    Press(&dialog, CDlgUserParam::kAdvancedButton);
    EXPECT_EQ(dialog.WorkingCopy().web.dispUrl, "disp.example");

    Press(&dialog, 1);
    const WebSettings web = m_app->GetWebSettings();
    EXPECT_EQ(web.postUrl, " /login ");
    EXPECT_EQ(web.centerUrl, "home.example/bo");
    EXPECT_EQ(web.dispUrl, "disp.example");
    EXPECT_EQ(Ini("Centerurl"), "home.example/bo");
}

TEST_F(BackOffice, AServerTheListLacksStaysAndALongChineseNameIsCutBetweenCharacters)
{
    // Replaces the fixture's ini and loads it again, so the configured server z.example is not in
    // the one-entry list. Nothing is selected then, and OK must still keep its host and port.
    testsupport::WriteFile(m_folder + "/Kavlo3.ini",
                           "[Ziviroz]\nUsername=agent\nServer=z.example:90\nServerlist=a.example:81\n");
    m_app->LoadWebSettings();
    CDlgUserParam dialog(nullptr, m_app.get());
    EXPECT_EQ(Item<QComboBox>(&dialog, CDlgUserParam::kServerList)->currentIndex(), -1);
    // One letter and twenty characters of two bytes: 29 bytes fit, the 15th character would not.
    Type(&dialog, CDlgUserParam::kUserEdit, "a" + QString(20, QChar(u'航')));
    Press(&dialog, 1);
    EXPECT_EQ(m_app->GetWebSettings().host, "z.example");
    EXPECT_EQ(Ini("Server"), "z.example:90");
    // The name is limited to 30 bytes of GBK: 1 + 14 × 2 = 29 fit, and a fifteenth character would
    // make 31. Converting back shows that no half character was left at the end.
    EXPECT_EQ(platform::GbkToQString(m_app->GetWebSettings().userName), "a" + QString(14, QChar(u'航')));
}

TEST(WaitingDialog, KeepsItsLastTextCentredOverItsOwnerAndHidesOnlyWhenMade)
{
    ASSERT_TRUE(platform::LoadLanguageModule("KavloCn"));
    // Hiding before a popup exists must not create one. The test therefore needs to start with no
    // popup made yet.
    HideWaitingDialog();
    EXPECT_EQ(GetWaitingDialog(), nullptr);

    QWidget owner;
    owner.setGeometry(100, 80, 600, 400);
    owner.show();
    ShowWaitingDialog(&owner, "");
    CDlgWaiting* popup = GetWaitingDialog();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    const auto text = [&] {
        return Item<QLabel>(popup, CDlgWaiting::kTextControl)->text().toStdString();
    };
    EXPECT_EQ(text(), "正在执行操作，请稍后 ...");
    const QPoint ownerCentre = QRect(owner.mapToGlobal(QPoint(0, 0)), owner.size()).center();
    // The centres are whole pixels, so a difference of one is allowed for rounding.
    EXPECT_LE((popup->geometry().center() - ownerCentre).manhattanLength(), 1);

    ShowWaitingDialog(&owner, platform::Utf8ToGbk("正在连接"));
    EXPECT_EQ(text(), "正在连接");
    HideWaitingDialog();
    EXPECT_FALSE(popup->isVisible());
    owner.move(300, 200);
    // With no owner and an empty text, the popup keeps the owner and text of the call before. The
    // owner has moved meanwhile, so the popup must be placed anew and not just shown where it was.
    ShowWaitingDialog(nullptr, "");
    EXPECT_EQ(GetWaitingDialog(), popup);
    EXPECT_EQ(text(), "正在连接");
    EXPECT_TRUE(popup->isVisible());
    EXPECT_LE((popup->geometry().center() - QRect(owner.mapToGlobal(QPoint(0, 0)), owner.size()).center())
                  .manhattanLength(),
              1);
}

} // namespace
