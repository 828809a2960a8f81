// The Tools menu's calendar (command 32798) in the real frame, offscreen.
#include "HostLinkFixture.h"
#include "ModalAnswer.h"

#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"
#include "terminal/common/qt/Fonts.h"
#include "terminal/fares/Cal.h"

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QDate>
#include <QKeyEvent>
#include <QTextCharFormat>

namespace {

using namespace hostlinktest;

class CalendarCommand : public HostLinkFrame {};

TEST_F(CalendarCommand, OpensModallyOnTodayAndOkEscapeAndTheCloseBoxEndItAlike)
{
    // As the program does before its first window: the template's face resolves once, to a CJK font.
    ASSERT_TRUE(InstallChineseFaceSubstitutes());
    CMainFrame& frame = Create();
    // Three ways to end the dialog: the OK button (id 1), the Escape key and closing the window.
    // Each gets its own opening in the loop below.
    const std::function<void(CCal&)> ends[] = {
        [](CCal& cal) { qobject_cast<QAbstractButton*>(platform::GetDlgItem(&cal, 1))->click(); },
        [](CCal& cal) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&cal, &escape);
        },
        [](CCal& cal) { cal.close(); },
    };
    const QDate today = QDate::currentDate();
    for (size_t i = 0; i < std::size(ends); ++i) {
        SCOPED_TRACE(i);
        bool seen = false;
        // Waits for any QDialog and checks the type inside, so a wrong dialog is reported as such.
        // Capturing by reference works because the lambda runs while OnCommand is still on the
        // stack.
        shelltest::WhenModal<QDialog>([&](QDialog& dialog) {
            auto* shown = dynamic_cast<CCal*>(&dialog);
            ASSERT_NE(shown, nullptr);
            CCal& cal = *shown;
            seen = true;
            EXPECT_EQ(cal.windowTitle().toStdString(), "日历");
            EXPECT_EQ(cal.parentWidget(), &frame);
            auto* month = qobject_cast<QCalendarWidget*>(platform::GetDlgItem(&cal, CCal::kMonthCalendarId));
            ASSERT_NE(month, nullptr);
            EXPECT_TRUE(month->isVisible());
            // From the second round on, this also shows that the page turned to January of next
            // year in the round before was forgotten.
            EXPECT_EQ(month->yearShown(), today.year());
            EXPECT_EQ(month->monthShown(), today.month());
            EXPECT_EQ(month->selectedDate(), today);
            EXPECT_EQ(month->dateTextFormat(today).fontWeight(), QFont::Bold);
            // What the agent did in the last opening is not kept.
            month->setCurrentPage(today.year() + 1, 1);
            ends[i](cal);
        });
        // Returns once the calendar has been ended by ends[i]. `seen` then proves that it really
        // opened; without that check, a command doing nothing would pass.
        frame.OnCommand(CMainFrame::kCmdCalendar);
        EXPECT_TRUE(seen);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // The calendar must be destroyed and not merely hidden, or each opening would leave
        // another child on the frame.
        for (QDialog* child : frame.findChildren<QDialog*>())
            EXPECT_EQ(dynamic_cast<CCal*>(child), nullptr);
    }
}

TEST(CalendarWindow, TheEnglishTemplateHasItsOwnCaptionAndTheSameControls)
{
    // The language module is loaded before the window is built, since the caption and button text
    // checked below come from it. The window is made directly, without a frame, and never shown.
    ASSERT_TRUE(platform::LoadLanguageModule("KavloEn"));
    ASSERT_TRUE(InstallChineseFaceSubstitutes());
    CCal cal;
    EXPECT_EQ(cal.windowTitle().toStdString(), "Calendar");
    ASSERT_NE(qobject_cast<QCalendarWidget*>(platform::GetDlgItem(&cal, CCal::kMonthCalendarId)), nullptr);
    auto* ok = qobject_cast<QAbstractButton*>(platform::GetDlgItem(&cal, 1));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text().toStdString(), "OK");
    // A month calendar over the upper part of the window, the OK button below it.
    EXPECT_LT(platform::GetDlgItem(&cal, CCal::kMonthCalendarId)->geometry().bottom(), ok->geometry().top());
}

}  // namespace
