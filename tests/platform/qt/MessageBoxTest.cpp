/*
 * Checks message boxes in two ways. While a MessageBoxScript exists, ShowMessageBox opens no
 * window: it takes the next queued answer and records what would have been shown. Without one a
 * real box opens and blocks its caller, so a timer armed beforehand finds it, copies its
 * properties and clicks a button. Either way the answer has to be prepared before the box is
 * shown. The last tests send notices through the same boxes.
 */
#include "platform/MessageBox.h"
#include "platform/Notice.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <memory>
#include <thread>

using namespace platform;
using testsupport::Hex;

namespace {

// queued is the answer put in the script and expected the one returned; they differ when the box
// has no such button.
struct ScriptCase {
    const char* name;
    uint32_t flags;
    int queued;
    int expected;
};

class ScriptedBox : public testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptedBox, AnswersAndRecords)
{
    MessageBoxScript script;
    script.Answer({GetParam().queued});
    EXPECT_EQ(ShowMessageBox(nullptr, Hex("C4 E3 BA C3"), "Kavlo 3", GetParam().flags), GetParam().expected);
    std::vector<ShownMessageBox> shown = script.Shown();
    // Stops the test here, because the lines below index the first entry.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, Hex("C4 E3 BA C3"));
    EXPECT_EQ(shown[0].caption, "Kavlo 3");
    EXPECT_EQ(shown[0].flags, GetParam().flags);
    EXPECT_EQ(shown[0].answer, GetParam().expected);
    // An answer that fits no button counts as unanswered, yet it is still taken from the queue, so
    // nothing is pending afterwards.
    EXPECT_EQ(script.Unanswered(), GetParam().expected == IDNOANSWER ? 1u : 0u);
    EXPECT_EQ(script.Pending(), 0u);
}

// In AnswerWithoutButton a Yes/No box is given OK and yields IDNOANSWER. In UnknownKindIsOk the
// button kind 0xE is none of the known ones, and the box behaves as one with OK alone.
INSTANTIATE_TEST_SUITE_P(MessageBox, ScriptedBox,
    testing::Values(
        ScriptCase{"Ok", MB_OK, IDOK, IDOK},
        ScriptCase{"OkCancelCancelled", MB_OKCANCEL | MB_ICONQUESTION, IDCANCEL, IDCANCEL},
        ScriptCase{"AbortRetryIgnore", MB_ABORTRETRYIGNORE | MB_ICONHAND, IDIGNORE, IDIGNORE},
        ScriptCase{"YesNoCancelNo", MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO, IDNO},
        ScriptCase{"YesNoYes", MB_YESNO | MB_ICONEXCLAMATION, IDYES, IDYES},
        ScriptCase{"RetryCancelRetry", MB_RETRYCANCEL, IDRETRY, IDRETRY},
        ScriptCase{"AnswerWithoutButton", MB_YESNO, IDOK, IDNOANSWER},
        ScriptCase{"UnknownKindIsOk", 0xE | MB_ICONASTERISK, IDOK, IDOK}),
    [](const auto& info) { return std::string(info.param.name); });

// The first box finds the queue empty and returns at once without waiting for a later answer. The
// next two take IDYES and IDCANCEL in the order queued, and the fourth finds the queue empty
// again, which makes two unanswered out of four recorded.
TEST(MessageBox, NoQueuedAnswerFailsAtOnceAndIsRecorded)
{
    MessageBoxScript script;
    EXPECT_EQ(ShowMessageBox(nullptr, "first", "Kavlo 3", MB_OKCANCEL), IDNOANSWER);
    script.Answer({IDYES, IDCANCEL});
    EXPECT_EQ(ShowMessageBox(nullptr, "second", "Kavlo 3", MB_YESNO), IDYES);
    EXPECT_EQ(ShowMessageBox(nullptr, "third", "Kavlo 3", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(ShowMessageBox(nullptr, "fourth", "Kavlo 3", MB_OK), IDNOANSWER);

    std::vector<ShownMessageBox> shown = script.Shown();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].text, "first");
    EXPECT_EQ(shown[0].answer, IDNOANSWER);
    EXPECT_EQ(shown[3].text, "fourth");
    EXPECT_EQ(script.Unanswered(), 2u);
}

TEST(MessageBox, ScriptAnswersWorkerThreads)
{
    MessageBoxScript script;
    script.Answer({IDRETRY});
    int answer = IDNOANSWER;
    std::thread worker([&] { answer = ShowMessageBox(nullptr, "busy", "Kavlo 3", MB_RETRYCANCEL); });
    // The main thread is blocked here while the worker asks, so a scripted answer must not depend
    // on the main event loop. Joining first also makes the plain int below fit to read.
    worker.join();
    EXPECT_EQ(answer, IDRETRY);
    EXPECT_EQ(script.Shown().at(0).text, "busy");
}

// Buttons, icon and default button share one flags value, and each accessor must return its own
// part without the others.
TEST(MessageBox, FlagParts)
{
    ShownMessageBox box{"t", "c", MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3, IDYES};
    EXPECT_EQ(box.Buttons(), MB_YESNOCANCEL);
    EXPECT_EQ(box.Icon(), MB_ICONQUESTION);
    EXPECT_EQ(box.DefaultButton(), MB_DEFBUTTON3);
}

// What a real box showed, read from inside its own event loop.
struct SeenBox {
    bool seen = false;
    QString title;
    QString text;
    // Starts at a value other than the plain text the tests expect, so a format that was never
    // read cannot pass.
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QMessageBox::StandardButton escapeButton = QMessageBox::NoButton;
    QWidget* parent = nullptr;
};

// Clicks `click` on the next real message box and records what it showed.
std::shared_ptr<SeenBox> AnswerNextBox(QMessageBox::StandardButton click)
{
    // Shared between the caller and the timer's handler, so it stays valid whichever of them is
    // done with it last.
    auto seen = std::make_shared<SeenBox>();
    // Has no parent and outlives this function; the handler deletes it once a box has been
    // answered.
    auto* timer = new QTimer;
    timer->setInterval(5);
    // The box does not exist yet when this is connected. Its own event loop delivers the ticks
    // while ShowMessageBox blocks, and each tick looks through the top-level windows until a
    // visible box turns up.
    QObject::connect(timer, &QTimer::timeout, [seen, timer, click] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(window);
            if (!box || !box->isVisible()) {
                continue;
            }
            // Stopped before the click so that no further tick can touch another box. Deletion is
            // deferred because this code runs inside the timer's own signal.
            timer->stop();
            timer->deleteLater();
            seen->seen = true;
            seen->title = box->windowTitle();
            seen->text = box->text();
            seen->format = box->textFormat();
            seen->icon = box->icon();
            seen->buttons = box->standardButtons();
            seen->defaultButton = box->standardButton(box->defaultButton());
            seen->escapeButton = box->standardButton(box->escapeButton());
            seen->parent = box->parentWidget();
            // Comes last because the click closes the box, and everything has to be read before
            // that.
            box->button(click)->click();
            return;
        }
    });
    timer->start();
    return seen;
}

// A NoButton in escapeButton means the case does not check it, not that the box must have none.
struct RealCase {
    const char* name;
    uint32_t flags;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon;
    QMessageBox::StandardButton defaultButton;
    QMessageBox::StandardButton escapeButton;
    QMessageBox::StandardButton click;
    int expected;
};

class RealBox : public testing::TestWithParam<RealCase> {};

TEST_P(RealBox, ShowsButtonsIconAndDefault)
{
    const RealCase& c = GetParam();
    auto seen = AnswerNextBox(c.click);
    // The text begins with a tag to prove that it is shown literally and not as rich text; the
    // format check below belongs to this.
    EXPECT_EQ(ShowMessageBox(nullptr, "<b>" + Hex("C4 E3"), Hex("CC E1 CA BE"), c.flags), c.expected);
    ASSERT_TRUE(seen->seen);
    EXPECT_EQ(seen->title, QString::fromUtf8("提示"));
    EXPECT_EQ(seen->text, QString::fromUtf8("<b>你"));
    EXPECT_EQ(seen->format, Qt::PlainText);
    EXPECT_EQ(seen->icon, c.icon);
    EXPECT_EQ(seen->buttons, c.buttons);
    EXPECT_EQ(seen->defaultButton, c.defaultButton);
    if (c.escapeButton != QMessageBox::NoButton) {
        EXPECT_EQ(seen->escapeButton, c.escapeButton);
    }
}

using SB = QMessageBox;
// DefaultPastLastIsFirst asks for the third button of a box with two and expects the default to
// fall back to the first, OK. The cases that check no escape button are the ones without Cancel or
// a lone OK.
INSTANTIATE_TEST_SUITE_P(MessageBox, RealBox,
    testing::Values(
        RealCase{"Ok", MB_OK, SB::Ok, SB::NoIcon, SB::Ok, SB::Ok, SB::Ok, IDOK},
        RealCase{"OkCancelError", MB_OKCANCEL | MB_ICONHAND, SB::Ok | SB::Cancel, SB::Critical, SB::Ok,
                 SB::Cancel, SB::Cancel, IDCANCEL},
        RealCase{"AbortRetryIgnoreThird", MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, SB::Abort | SB::Retry | SB::Ignore,
                 SB::NoIcon, SB::Ignore, SB::NoButton, SB::Abort, IDABORT},
        RealCase{"YesNoCancelQuestion", MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2,
                 SB::Yes | SB::No | SB::Cancel, SB::Question, SB::No, SB::Cancel, SB::Yes, IDYES},
        RealCase{"YesNoWarning", MB_YESNO | MB_ICONEXCLAMATION, SB::Yes | SB::No, SB::Warning, SB::Yes,
                 SB::NoButton, SB::No, IDNO},
        RealCase{"RetryCancelInformation", MB_RETRYCANCEL | MB_ICONASTERISK, SB::Retry | SB::Cancel,
                 SB::Information, SB::Retry, SB::Cancel, SB::Retry, IDRETRY},
        RealCase{"DefaultPastLastIsFirst", MB_OKCANCEL | MB_DEFBUTTON3, SB::Ok | SB::Cancel, SB::NoIcon,
                 SB::Ok, SB::Cancel, SB::Ok, IDOK}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MessageBox, RealBoxFromWorkerRunsOnMainThread)
{
    auto seen = AnswerNextBox(QMessageBox::Yes);
    // Atomic because the main thread polls it while the worker writes it; -1 marks that no answer
    // has come yet.
    std::atomic<int> answer = -1;
    std::thread worker([&] { answer = ShowMessageBox(nullptr, "from worker", "Kavlo 3", MB_YESNO); });
    // The wait must come before join: the box runs on the main thread, so joining first would
    // leave both threads waiting for each other.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return answer != -1; }));
    worker.join();
    EXPECT_EQ(answer, IDYES);
    EXPECT_EQ(seen->text, "from worker");
}

TEST(MessageBox, NoticesBecomeScriptedWarningBoxes)
{
    QWidget window;
    InstallNoticeMessageBoxes(&window);
    MessageBoxScript script;
    script.Answer({IDOK});
    ShowNotice(Hex("C4 E3"), "Kavlo 3");
    // The notice sink is shared by the whole program, so it is cleared before the window goes and
    // before another test runs.
    SetNoticeSink({});

    std::vector<ShownMessageBox> shown = script.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, Hex("C4 E3"));
    EXPECT_EQ(shown[0].caption, "Kavlo 3");
    EXPECT_EQ(shown[0].flags, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(script.Unanswered(), 0u);
}

TEST(MessageBox, NoticeBoxOwnerAndItsDestruction)
{
    auto window = std::make_unique<QWidget>();
    InstallNoticeMessageBoxes(window.get());
    auto owned = AnswerNextBox(QMessageBox::Ok);
    ShowNotice("owned", "Kavlo 3");
    EXPECT_TRUE(owned->seen);
    EXPECT_EQ(owned->parent, window.get());
    EXPECT_EQ(owned->icon, QMessageBox::Warning);

    // The window goes while the sink set up for it is still installed. The next notice must then
    // appear as a box without a parent and must not use the dead window.
    window.reset();
    auto orphan = AnswerNextBox(QMessageBox::Ok);
    ShowNotice("after the window", "Kavlo 3");
    SetNoticeSink({});
    EXPECT_TRUE(orphan->seen);
    EXPECT_EQ(orphan->parent, nullptr);
    // Shows that the notice itself still reaches the user, and not just that nothing crashed.
    EXPECT_EQ(orphan->text, "after the window");
}

} // namespace
