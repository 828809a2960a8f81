// The sign-in's own dialogs on the Chinese tables: the log-in box, the connecting box and the
// notice of a configuration in use elsewhere.
#include "support/TestSupport.h"

#include "platform/MessageTarget.h"
#include "platform/Paths.h"
#include "platform/Resources.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"
#include "terminal/shell/CnnDlg.h"
#include "terminal/shell/ErrorMessage.h"
#include "terminal/shell/LogIn.h"
#include "terminal/shell/OsVersion.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

namespace {

// The tables are loaded before a test body starts and unloaded after it ends. Dialogs are built as
// locals inside the bodies, so they are gone before their texts are.
class LoginDialogs : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform::LoadLanguageModule("KavloCn")) << platform::LanguageModuleError(); }
    void TearDown() override { platform::UnloadLanguageModule(); }
};

// Finds a control by its numeric id and casts it with qobject_cast, so a control of the wrong
// class is reported just like a missing one. EXPECT_NE does not stop the test and null is
// returned, which is why callers that go on using the pointer assert it first.
template <typename T>
T* Item(QWidget* dialog, int id)
{
    auto* widget = qobject_cast<T*>(platform::GetDlgItem(dialog, id));
    EXPECT_NE(widget, nullptr) << "no control " << id;
    return widget;
}

// Types as a user does, one key press at a time.
void Type(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        // The character travels in the event's text; the key code can stay unknown because a line
        // edit inserts the text. sendEvent returns after the widget has handled the press, so a
        // length limit takes effect character by character.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
}

MUL_KAVLO_INFO Record(const char* user, int savePassword)
{
    // Value initialisation zeroes the fields not set here. The names are copied with strcpy, so
    // they must fit the record's fixed arrays. The password differs from the placeholder, which
    // lets a test tell which of the two a dialog shows.
    MUL_KAVLO_INFO record{};
    std::strcpy(record.UserName, user);
    std::strcpy(record.Password, "secret12");
    record.SavePassword = savePassword;
    return record;
}

TEST(LoginPicture, ChosenBySystemCode)
{
    // The program's own code here is 0, which belongs to the fallback rows of the table below and
    // so gives the XP picture.
    EXPECT_EQ(GetOsVersionCode(), 0);
    struct Case { int code; const char* file; };
    // Codes 2, 3 and 4 have pictures of their own. The values just outside that range, including a
    // negative one, fall back to the XP picture.
    for (Case c : {Case{2, "res/login_2000.bmp"}, Case{3, "res/login_xp.bmp"}, Case{4, "res/login_2003.bmp"},
                   Case{0, "res/login_xp.bmp"}, Case{1, "res/login_xp.bmp"}, Case{-1, "res/login_xp.bmp"}}) {
        EXPECT_EQ(LoginPictureFile(c.code), c.file) << c.code;
    }
}

TEST_F(LoginDialogs, RememberedPasswordShowsThePlaceholderAndTheBoxTicked)
{
    CLogIn dialog(nullptr, Record("AGENT01", 1));
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("登录"));
    auto* user = Item<QLineEdit>(&dialog, CLogIn::kIdUserName);
    auto* password = Item<QLineEdit>(&dialog, CLogIn::kIdPassword);
    auto* remember = Item<QCheckBox>(&dialog, CLogIn::kIdRemember);
    ASSERT_TRUE(user && password && remember);
    EXPECT_EQ(user->text().toStdString(), "AGENT01");
    // text() returns the real content whatever the echo mode, so this proves that the stored
    // password is not put into the field: a fixed text of 15 characters stands in for it.
    EXPECT_EQ(password->text().toStdString(), "7A3E8B6F4D21E9C");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(remember->isChecked());

    // A new password replaces the placeholder; the 16th character does not go in.
    password->clear();
    password->setFocus();
    // Sixteen letters are typed, A to P. The field takes 15, so P is dropped and the text ends in
    // O. The field had to be cleared first because the placeholder already fills those 15 places.
    Type(password, "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(password->text().toStdString(), "ABCDEFGHIJKLMNO");
    user->clear();
    // The user name has the same limit: of these 16 characters the final 6 is lost.
    Type(user, "USER567890123456");
    EXPECT_EQ(user->text().toStdString(), "USER56789012345");
    remember->setChecked(false);
    // Button 1 accepts the dialog. The accessors are read afterwards and must give the edited
    // values, not those of the record passed in.
    Item<QAbstractButton>(&dialog, 1)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.UserName(), "USER56789012345");
    EXPECT_EQ(dialog.Password(), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(dialog.Remember(), 0);
}

TEST_F(LoginDialogs, WithoutARememberedPasswordTheBoxStartsEmptyAndCancelTakesNothing)
{
    CLogIn dialog(nullptr, Record("AGENT02", 0));
    dialog.show();
    EXPECT_EQ(Item<QLineEdit>(&dialog, CLogIn::kIdUserName)->text().toStdString(), "AGENT02");
    EXPECT_TRUE(Item<QLineEdit>(&dialog, CLogIn::kIdPassword)->text().isEmpty());
    EXPECT_FALSE(Item<QCheckBox>(&dialog, CLogIn::kIdRemember)->isChecked());
    // Something is typed before Cancel so that the empty Password() below shows the input being
    // discarded, not merely an untouched field. UserName() must be empty too, although its field
    // was filled from the record.
    Item<QLineEdit>(&dialog, CLogIn::kIdPassword)->setText("typed");
    Item<QAbstractButton>(&dialog, CLogIn::kIdCancel)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(dialog.Password().empty());
    EXPECT_TRUE(dialog.UserName().empty());
}

TEST_F(LoginDialogs, PictureComesFromTheProgramFolderOrStaysEmpty)
{
    {
        // The first dialog is built while the program folder has no picture: the label exists but
        // holds a null pixmap. The inner scope destroys this dialog before the file appears.
        CLogIn dialog(nullptr, Record("A", 0));
        const QLabel* picture = Item<QLabel>(&dialog, CLogIn::kIdPicture);
        ASSERT_NE(picture, nullptr);
        EXPECT_TRUE(picture->pixmap().isNull());
    }
    // create_directories accepts a folder that already exists, but copy_file throws when the
    // target file does, so the program folder must start without this picture.
    std::filesystem::create_directories(platform::ProgramFile("res"));
    std::filesystem::copy_file(testsupport::BinDir() + "/res/login_xp.bmp", platform::ProgramFile("res/login_xp.bmp"));
    // A fresh dialog is needed because the picture is taken during construction; neither dialog in
    // this test is ever shown.
    CLogIn dialog(nullptr, Record("A", 0));
    const QLabel* picture = Item<QLabel>(&dialog, CLogIn::kIdPicture);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pixmap().size(), QSize(300, 80));
}

// A frame stand-in that records the messages the connecting box sends it.
class RecordingFrame {
public:
    RecordingFrame()
    {
        // The handler captures this, so the object must stay at its address while it is
        // registered. Returning 0 answers the message without doing anything else.
        m_target = platform::RegisterTarget(
            "LoginDialogsTestFrame",
            [this](uint32_t message, platform::WParam, platform::LParam) -> platform::LResult {
                m_messages.push_back(message);
                return 0;
            },
            m_dispatcher);
    }
    // Unregistering in the destructor body comes before the members are destroyed, so no message
    // can reach a dead m_messages and the dispatcher is still alive.
    ~RecordingFrame() { platform::UnregisterTarget(m_target); }
    platform::TargetId Target() const { return m_target; }
    const std::vector<uint32_t>& Messages() const { return m_messages; }

private:
    platform::QtDispatcher m_dispatcher;
    platform::TargetId m_target = platform::kNoTarget;
    std::vector<uint32_t> m_messages;
};

TEST_F(LoginDialogs, ConnectingBarRunsRoundAndCancelTellsTheFrame)
{
    // Declared before the dialog and therefore destroyed after it, so the target id the dialog
    // holds stays valid for the dialog's whole life.
    RecordingFrame frame;
    CCnnDlg dialog(nullptr, frame.Target());
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("正在连接..."));
    EXPECT_EQ(dialog.TimerId(), 44);
    EXPECT_FALSE(Item<QLabel>(&dialog, CCnnDlg::kIdIcon)->pixmap().isNull());
    // The bar's own timer moves it.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return dialog.Progress() >= 2; }));

    // No events run between these ticks, so the bar's own timer cannot step in.
    dialog.ResetProgress();
    EXPECT_EQ(dialog.Progress(), 0);
    // Positions run from 0 to 20. Twenty ticks reach 20 and the 21st returns to 0, so one round
    // takes 21 ticks.
    for (int tick = 0; tick < 20; ++tick) {
        dialog.OnTimer(dialog.TimerId());
    }
    EXPECT_EQ(dialog.Progress(), 20);
    dialog.OnTimer(dialog.TimerId() + 1);  // another timer's tick moves nothing
    EXPECT_EQ(dialog.Progress(), 20);
    dialog.OnTimer(dialog.TimerId());
    EXPECT_EQ(dialog.Progress(), 0);  // past the end it starts over

    // Neither showing the box nor its ticks send the frame a message; the one checked below comes
    // from Cancel.
    EXPECT_TRUE(frame.Messages().empty());
    Item<QAbstractButton>(&dialog, CCnnDlg::kIdCancel)->click();
    EXPECT_TRUE(dialog.Cancelled());
    EXPECT_FALSE(dialog.isVisible());
    // No events are processed between the click and this check, so the message must arrive within
    // the click itself. Comparing the whole vector also rules out a second one.
    EXPECT_EQ(frame.Messages(), std::vector<uint32_t>{1046});
}

TEST_F(LoginDialogs, NoticeOfAConfigurationInUseShowsOnceAtATime)
{
    EXPECT_FALSE(CErrorMessage::IsShowing());
    // Starts as true so that the check for false fails if the timer's code does not get as far as
    // the nested call.
    bool nestedShown = true;
    QString text;
    // ShowOnce blocks in the notice's modal loop until it is closed, so the code that inspects and
    // closes it has to be queued beforehand. The zero timer then fires inside that loop.
    QTimer::singleShot(0, [&] {
        auto* notice = dynamic_cast<CErrorMessage*>(QApplication::activeModalWidget());
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(CErrorMessage::IsShowing());
        EXPECT_EQ(notice->windowTitle(), QString::fromUtf8("提示"));
        for (QLabel* label : notice->findChildren<QLabel*>()) {
            text += label->text();
        }
        // The host repeats the letter while the first notice is open: no second one.
        nestedShown = CErrorMessage::ShowOnce(nullptr);
        // Closing the notice ends the modal loop and lets the outer ShowOnce return true. The
        // nested call returned false at once, without opening a loop of its own.
        Item<QAbstractButton>(notice, 1)->click();
    });
    EXPECT_TRUE(CErrorMessage::ShowOnce(nullptr));
    EXPECT_FALSE(nestedShown);
    EXPECT_EQ(text, QString::fromUtf8("您的配置正在被他人使用!"));
    EXPECT_FALSE(CErrorMessage::IsShowing());

    // Once closed, the next letter shows it again.
    QTimer::singleShot(0, [] {
        // Accepting the dialog is enough here: the point is that the flag was reset by the first
        // close, so ShowOnce shows a notice and returns true again.
        if (QWidget* notice = QApplication::activeModalWidget()) {
            static_cast<QDialog*>(notice)->accept();
        }
    });
    EXPECT_TRUE(CErrorMessage::ShowOnce(nullptr));
}

} // namespace
