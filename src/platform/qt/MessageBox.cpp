#include "platform/MessageBox.h"

#include "platform/Notice.h"
#include "platform/Text.h"
#include "platform/qt/TextQt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>

#include <cstdio>
#include <functional>
#include <utility>

namespace platform {
namespace {

QMessageBox::StandardButton StandardButtonFor(int answer)
{
    switch (answer) {
    case IDCANCEL: return QMessageBox::Cancel;
    case IDABORT: return QMessageBox::Abort;
    case IDRETRY: return QMessageBox::Retry;
    case IDIGNORE: return QMessageBox::Ignore;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    default: return QMessageBox::Ok;
    }
}

QMessageBox::Icon IconFor(uint32_t flags)
{
    switch (flags & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// Runs on the Qt main thread.
int RunMessageBox(QWidget* owner, std::string_view text, std::string_view caption, uint32_t flags)
{
    QMessageBox box(owner);
    box.setWindowTitle(GbkToQString(caption));
    box.setTextFormat(Qt::PlainText);
    box.setText(GbkToQString(text));
    box.setIcon(IconFor(flags));

    const std::vector<int> answers = MessageBoxAnswers(flags);
    std::vector<std::pair<QPushButton*, int>> buttons;
    for (int answer : answers) {
        buttons.emplace_back(box.addButton(StandardButtonFor(answer)), answer);
    }
    size_t defaultIndex = (flags & MB_DEFMASK) >> 8;
    if (defaultIndex >= buttons.size()) {
        defaultIndex = 0;
    }
    box.setDefaultButton(buttons[defaultIndex].first);
    // Escape closes only a box that can say Cancel, or a one-button box.
    for (auto& [button, answer] : buttons) {
        if (answer == IDCANCEL || buttons.size() == 1) {
            box.setEscapeButton(button);
        }
    }
    box.exec();
    for (auto& [button, answer] : buttons) {
        if (box.clickedButton() == button) {
            return answer;
        }
    }
    return IDNOANSWER;
}

// Runs `work` on the Qt main thread and returns its result; from another thread this waits.
int OnMainThread(const std::function<int()>& work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (QThread::currentThread() == app->thread()) {
        return work();
    }
    int result = IDNOANSWER;
    QMetaObject::invokeMethod(app, work, Qt::BlockingQueuedConnection, &result);
    return result;
}

// The owner is looked up on the main thread, where it would be destroyed.
int ShowOwnedBy(const std::function<QWidget*()>& owner, std::string_view text,
                std::string_view caption, uint32_t flags)
{
    int answer = IDNOANSWER;
    if (AnswerFromMessageBoxScript(text, caption, flags, answer)) {
        return answer;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "message box without a window system: %s: %s\n",
                     GbkToUtf8(caption).c_str(), GbkToUtf8(text).c_str());
        return IDNOANSWER;
    }
    return OnMainThread([&] { return RunMessageBox(owner(), text, caption, flags); });
}

} // namespace

int ShowMessageBox(QWidget* owner, std::string_view text, std::string_view caption, uint32_t flags)
{
    return ShowOwnedBy([owner] { return owner; }, text, caption, flags);
}

void InstallNoticeMessageBoxes(QWidget* owner)
{
    QPointer<QWidget> guard(owner);
    SetNoticeSink([guard](std::string_view text, std::string_view caption) {
        ShowOwnedBy([guard] { return guard.data(); }, text, caption, MB_OK | MB_ICONEXCLAMATION);
    });
}

} // namespace platform
