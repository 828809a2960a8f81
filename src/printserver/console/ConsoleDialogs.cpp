/*
 * Lays out the console's dialogs in code and keeps the user's choice in a plain member. Lambdas on
 * the widgets' signals write that member, so a caller runs the dialog first and reads Kind() or
 * Answer() afterwards. Kind() follows the radio buttons even when the dialog is cancelled, so the
 * dialog's own result has to be checked before it is used. The about box just hands its texts to
 * its base class.
 */
#include "printserver/console/ConsoleApp.h"

#include "platform/Text.h"
#include "platform/qt/TextQt.h"
#include "printserver/common/qt/PrintFrameParts.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>


CTicketTypeDlg::CTicketTypeDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("手工开票"));
    auto* layout = new QVBoxLayout(this);
    const struct {
        int id;
        const char* text;
        int kind;
    } kChoices[] = {{1000, "国内本票", printconsole::kDomesticAirline},
                    {1001, "国际本票", printconsole::kIntlAirline},
                    {1002, "国内BSP", printconsole::kDomesticBsp},
                    {1003, "国际BSP", printconsole::kIntlBsp}};
    for (const auto& choice : kChoices) {
        auto* button = new QRadioButton(QString::fromUtf8(choice.text), this);
        button->setObjectName(QString::number(choice.id));
        // Set before the signal is connected: m_kind already holds this default, so the lambda has
        // nothing to record yet.
        button->setChecked(choice.kind == m_kind);
        const int kind = choice.kind;
        connect(button, &QRadioButton::toggled, this, [this, kind](bool on) {
            // A change of choice toggles two buttons, one off and one on; just the one going on
            // may write m_kind.
            if (on) {
                m_kind = kind;
            }
        });
        layout->addWidget(button);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

CAboutDlg::CAboutDlg(QWidget* parent)
    : CPrintAboutDlg(QStringLiteral("关于 机票打印服务器"), {QStringLiteral("机票打印服务器 1.0")}, parent)
{
}

CPreviewDlg::CPreviewDlg(const std::string& text, bool image, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("票样预览"));
    auto* layout = new QVBoxLayout(this);
    auto* lines = new QPlainTextEdit(this);
    lines->setReadOnly(true);
    lines->setLineWrapMode(QPlainTextEdit::NoWrap);
    lines->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The ticket text is GBK, so it is converted here, after TicketLines has split it.
    lines->setPlainText(platform::GbkToQString(printserver::TicketLines(text)));
    layout->addWidget(lines);
    auto* print = new QPushButton(QStringLiteral("打印"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    connect(print, &QPushButton::clicked, this, [this] {
        m_answer = printconsole::kPreviewPrint;
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, [this, image] {
        // The answer is stored before reject() ends the dialog. Leaving with Esc or the title bar
        // skips this lambda, and Answer() stays 0.
        m_answer = image ? printconsole::kPreviewCancelImage : printconsole::kPreviewCancel;
        reject();
    });
    layout->addWidget(print);
    layout->addWidget(cancel);
    resize(720, 420);
}
