/*
 * Lets tests operate dialogs that appear while other code is running, and gives them an SMTP peer
 * whose deliveries they can read. A test registers an action first and then opens the window; a
 * timer on the application polls the visible top-level dialogs and runs the action on the first
 * match. The polling needs a running event loop, so for a call that blocks in its own loop the
 * action must be registered beforehand. StopWatching drops the watches that are still waiting.
 */
#include "mail/MailTestSupport.h"

#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QTimer>

#include <chrono>

namespace mailtest {

namespace {

void Watch(std::function<bool(QDialog*)> wanted, std::function<void(QDialog*)> act)
{
    auto* timer = new QTimer(qApp);
    timer->setObjectName(QStringLiteral("mailtest-watch"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The watch fires at most once. If no dialog matches within 20 seconds it ends without
    // reporting a failure, so the test must check that its action ran.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, wanted, deadline, act = std::move(act)] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            if (dialog && dialog->isVisible() && wanted(dialog)) {
                // Stopped before the action, which may run an event loop of its own and would
                // otherwise be called again from there. Deletion is deferred because this lambda
                // belongs to the timer's connection.
                timer->stop();
                timer->deleteLater();
                act(dialog);
                return;
            }
        }
        if (std::chrono::steady_clock::now() > deadline) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

} // namespace

void WhenShown(const char* title, std::function<void(QDialog*)> act)
{
    const QString text = QString::fromUtf8(title);
    Watch([text](QDialog* d) { return d->windowTitle() == text; }, std::move(act));
}

void WhenFileDialog(std::function<void(QFileDialog*)> act)
{
    Watch([](QDialog* d) { return qobject_cast<QFileDialog*>(d) != nullptr; },
          [act = std::move(act)](QDialog* d) { act(qobject_cast<QFileDialog*>(d)); });
}

void Click(QWidget* dialog, int id)
{
    // The cast is unchecked, so the identifier must belong to a button.
    static_cast<QAbstractButton*>(platform::GetDlgItem(dialog, id))->click();
}

void Command(QWidget* dialog, uint32_t id)
{
    for (QWidget* child : dialog->findChildren<QWidget*>()) {
        if (QAction* action = platform::FindCommandAction(child, id)) {
            action->trigger();
            return;
        }
    }
    ADD_FAILURE() << "no command " << id;
}

std::vector<std::string> ShownTexts(const platform::MessageBoxScript& script)
{
    std::vector<std::string> texts;
    for (const platform::ShownMessageBox& box : script.Shown()) {
        texts.push_back(platform::GbkToUtf8(box.text));
    }
    return texts;
}

void StopWatching()
{
    for (QTimer* timer : qApp->findChildren<QTimer*>(QStringLiteral("mailtest-watch"), Qt::FindDirectChildrenOnly)) {
        timer->stop();
        timer->deleteLater();
    }
}

SmtpServer SmtpServer::Start(const std::string& name)
{
    SmtpServer s;
    s.folder = testsupport::MakeTempFolder(name);
    s.port = testsupport::FreeLoopbackPort();
    s.child = std::make_unique<testsupport::Child>(std::vector<std::string>{
        "/usr/bin/python3", testsupport::SourceDir() + "/tests/peers/mail/smtp_server.py", "--port",
        std::to_string(s.port), "--out", s.folder});
    testsupport::WaitUntil([&] { return std::filesystem::exists(s.folder + "/ready"); }, std::chrono::seconds(20));
    return s;
}

std::string SmtpServer::Delivered(int n) const
{
    const std::string file = folder + "/message-" + std::to_string(n) + ".eml";
    if (!std::filesystem::exists(file)) {
        return "";
    }
    return testsupport::RunProgram(
               {"/usr/bin/python3", testsupport::SourceDir() + "/tests/peers/mail/read_message.py", file})
        .out;
}

} // namespace mailtest
