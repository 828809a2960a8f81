/*
 * Lets the user write a mail and hands it to the sending dialog, with side paths for printing,
 * attachments, accounts, contacts and sent mail. Menu entries and toolbar buttons meet in one
 * command switch. The texts live twice, as Unicode in the widgets and as GBK strings in the
 * members, so handlers pull the widgets into the members before working on them and push the
 * members back afterwards. Picked recipients are held apart from the address lines, though their
 * names are also written there. Enter, Escape, closing the window and the exit command all end in
 * the same clean-up.
 */
#include "mail/ComposeDialog.h"

#include "mail/AddressBook.h"
#include "mail/MailDialogs.h"
#include "mail/SendingDialog.h"
#include "mail/SentMailDialog.h"
#include "mail/core/ComposeText.h"
#include "mail/core/MailTexts.h"

#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

#include <filesystem>
#include <unistd.h>

namespace mail {

namespace {

// Shared by all compose dialogs of the process and read at the moment of printing, so a later
// SetPrintTarget applies from the next print on.
platform::PrintTarget g_printTarget;

QPushButton* ButtonOf(QWidget* dialog, int id)
{
    return static_cast<QPushButton*>(platform::GetDlgItem(dialog, id));
}

} // namespace

void ComposeDialog::SetPrintTarget(platform::PrintTarget target)
{
    g_printTarget = std::move(target);
}

ComposeDialog::ComposeDialog(std::string content, SendOverrides overrides, std::vector<std::string> attachments,
                             QWidget* parent)
    : QDialog(parent), m_content(std::move(content)), m_overrides(std::move(overrides)),
      m_attachments(std::move(attachments))
{
    // Comes first because the body below is built from the configured head, foot and account name,
    // and the attachment controls depend on the settings too.
    m_settings.LoadMailConfig();
    platform::BuildDialog(*this, MailDialogTemplate(IDD_COMPOSE));
    m_to = static_cast<QLineEdit*>(platform::GetDlgItem(this, 221));
    m_cc = static_cast<QLineEdit*>(platform::GetDlgItem(this, 222));
    m_subjectEdit = static_cast<QLineEdit*>(platform::GetDlgItem(this, 223));
    m_attachmentList = static_cast<QComboBox*>(platform::GetDlgItem(this, 226));
    m_bodyEdit = static_cast<QPlainTextEdit*>(platform::GetDlgItem(this, 227));
    m_bodyEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_bodyEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Sends the body's events through eventFilter, which checks the length when the focus leaves.
    m_bodyEdit->installEventFilter(this);
    AddDialogMenuBar(*this, IDR_COMPOSE_MENU, [this](uint32_t id) { OnCommand(id); });

    // Icons 218 to 222 of the five toolbar buttons.
    const std::pair<int, QStyle::StandardPixmap> icons[] = {{258, QStyle::SP_ArrowForward},
                                                            {257, QStyle::SP_FileIcon},
                                                            {256, QStyle::SP_FileDialogDetailedView},
                                                            {214, QStyle::SP_DirHomeIcon},
                                                            {215, QStyle::SP_FileDialogContentsView}};
    for (const auto& [id, icon] : icons) {
        ButtonOf(this, id)->setIcon(style()->standardIcon(icon));
    }
    const std::pair<int, uint32_t> buttons[] = {{258, ID_MAIL_SEND},       {257, ID_MAIL_NEW},
                                                {256, ID_TOOLS_OPTIONS},   {214, ID_TOOLS_ACCOUNT},
                                                {215, ID_TOOLS_ADDRESSBOOK}};
    for (const auto& [id, command] : buttons) {
        // The init-capture copies the id out of the loop's structured binding, so each button
        // keeps its own command.
        connect(ButtonOf(this, id), &QPushButton::clicked, this, [this, c = command] { OnCommand(c); });
    }
    connect(ButtonOf(this, 219), &QPushButton::clicked, this, &ComposeDialog::OnRecipients);
    connect(ButtonOf(this, 220), &QPushButton::clicked, this, &ComposeDialog::OnRecipients);
    connect(ButtonOf(this, 224), &QPushButton::clicked, this, &ComposeDialog::OnAddAttachment);
    connect(ButtonOf(this, 228), &QPushButton::clicked, this, &ComposeDialog::OnRemoveAttachment);
    connect(ButtonOf(this, 229), &QPushButton::clicked, this, &ComposeDialog::OnRemoveAllAttachments);
    // Buttons in a QDialog are auto-default, so Enter would click the focused one. With that off,
    // Enter passes on to keyPressEvent, which closes the dialog.
    for (int id : {258, 257, 256, 214, 215, 219, 220, 224, 228, 229}) {
        ButtonOf(this, id)->setAutoDefault(false);
    }

    FillAttachmentList();
    m_body = ComposeBody(m_settings.MailHead(), m_content, m_settings.MailFoot(), m_settings.AccountName());
    ShowTexts();
    EnableAttachmentControls();
}

ComposeDialog::~ComposeDialog() = default;

// Shared by the menu and the five toolbar buttons; an id without a case is ignored.
void ComposeDialog::OnCommand(uint32_t id)
{
    switch (id) {
    case ID_MAIL_SEND: OnSend(); break;
    case ID_MAIL_NEW: OnNew(); break;
    case ID_MAIL_FINDSENT: OnFindSentMail(); break;
    case ID_MAIL_PRINT: OnPrint(); break;
    case ID_MAIL_EXIT: OnExit(); break;
    case ID_TOOLS_ACCOUNT: OnAccount(); break;
    case ID_TOOLS_OPTIONS: OnMailOptions(); break;
    case ID_TOOLS_ADDRESSBOOK: OnAddressBook(); break;
    case ID_HELP_ABOUT: OnAbout(); break;
    default: break;
    }
}

// Call this before reading or changing the text members. Otherwise the next ShowTexts would
// overwrite what the user has typed since the last exchange.
void ComposeDialog::TakeTexts()
{
    m_toText = platform::QStringToGbk(m_to->text());
    m_ccText = platform::QStringToGbk(m_cc->text());
    m_subject = platform::QStringToGbk(m_subjectEdit->text());
    m_body = PlainTextOf(m_bodyEdit);
}

void ComposeDialog::ShowTexts()
{
    m_to->setText(platform::GbkToQString(m_toText));
    m_cc->setText(platform::GbkToQString(m_ccText));
    m_subjectEdit->setText(platform::GbkToQString(m_subject));
    SetPlainText(m_bodyEdit, m_body);
}

// Runs again after the account dialog, because the settings edited there decide whether
// attachments are allowed.
void ComposeDialog::EnableAttachmentControls()
{
    const bool allowed = m_settings.AttachmentsAllowed() != 0;
    for (int id : {226, 224, 228, 229}) {
        platform::GetDlgItem(this, id)->setEnabled(allowed);
    }
}

// Keeps combo index i equal to m_attachments[i], which OnRemoveAttachment relies on. An empty list
// gets index -1, meaning no selection.
void ComposeDialog::FillAttachmentList()
{
    m_attachmentList->clear();
    for (const std::string& path : m_attachments) {
        m_attachmentList->addItem(platform::GbkToQString(path));
    }
    m_attachmentList->setCurrentIndex(m_attachments.empty() ? -1 : 0);
}

// CheckBeforeSend returns 0 to go on, or the id of the message to show. Nothing has been altered
// at that point, so the user can correct the mail and send again.
void ComposeDialog::OnSend()
{
    TakeTexts();
    if (const int problem = CheckBeforeSend(m_subject, m_body, m_toText)) {
        MailMessageBox(this, MailText(problem));
        return;
    }
    // OnRecipients appends names straight to these lines, so the closing semicolon keeps the last
    // entry apart from the next: "Li" becomes "Li;". An empty CC line stays empty.
    if (!m_toText.ends_with(';')) {
        m_toText += ';';
    }
    if (!m_ccText.empty() && !m_ccText.ends_with(';')) {
        m_ccText += ';';
    }
    ShowTexts();

    SendingInputs inputs;
    // Picks travel as ids next to the typed lines, which still contain the picked names.
    inputs.recipients.toPicks = m_picks.Ids(RecipientPicks::kTo);
    inputs.recipients.ccPicks = m_picks.Ids(RecipientPicks::kCc);
    inputs.recipients.toText = m_toText;
    inputs.recipients.ccText = m_ccText;
    inputs.subject = m_subject;
    inputs.body = m_body;
    inputs.attachments = m_attachments;
    // The caller's overrides are passed on beside m_settings; choosing between the two is left to
    // the sending dialog.
    inputs.server = m_overrides.server;
    inputs.port = m_overrides.port;
    inputs.user = m_overrides.user;
    inputs.password = m_overrides.password;
    inputs.needsAuthentication = m_overrides.needsAuthentication;
    SendingDialog sending(std::move(inputs), m_settings, this);
    // The result isn't used: the compose window stays open with its texts whether or not the mail
    // went out.
    sending.exec();
}

// TakeTexts has to run before the address lines are cleared, or it would fill them again from the
// widgets. The subject is taken and shown again, so it survives, while the body is rebuilt from
// head and foot around empty content.
void ComposeDialog::OnNew()
{
    m_content.clear();
    m_attachments.clear();
    FillAttachmentList();
    TakeTexts();
    m_toText.clear();
    m_ccText.clear();
    m_picks.Clear();
    m_body = ComposeBody(m_settings.MailHead(), m_content, m_settings.MailFoot(), m_settings.AccountName());
    ShowTexts();
}

void ComposeDialog::OnMailOptions()
{
    TakeTexts();
    // The dialog edits these copies, so cancelling leaves the settings alone.
    std::string head = m_settings.MailHead();
    std::string foot = m_settings.MailFoot();
    CMailOptionDlg dialog(head, foot, this);
    if (dialog.exec() == QDialog::Accepted) {
        // The old head is looked up in the body to be swapped for the new one, so this must come
        // before SetMailHead, which discards the old text. The foot follows the same order.
        m_body = ReplaceAll(m_body, m_settings.MailHead(), head);
        m_settings.SetMailHead(head);
        m_body = ReplaceAll(m_body, m_settings.MailFoot(), foot);
        m_settings.SetMailFoot(foot);
        m_settings.SaveMailConfig();
    }
    ShowTexts();
}

void ComposeDialog::OnAccount()
{
    CAccountDlg dialog(m_settings, this);
    if (dialog.exec() == QDialog::Accepted) {
        m_settings.SaveMailConfig();
        EnableAttachmentControls();
    }
}

// The book's store ends with this scope, which frees the exclusive contact file for the recipient
// picker.
void ComposeDialog::OnAddressBook()
{
    CAddressBookDlg book(this);
    book.exec();
}

// Strips the names of the present picks from the lines and, after OK, appends the new set, so
// typed entries stay and kept picks aren't doubled. With Li picked, "boss;Li;" shrinks to "boss;";
// choosing Li and Wang then gives "boss;Li;Wang;".
void ComposeDialog::OnRecipients()
{
    TakeTexts();
    for (size_t i = 0; i < m_picks.ids.size(); ++i) {
        std::string& text = m_picks.flags[i] == RecipientPicks::kTo ? m_toText : m_ccText;
        text = ReplaceAll(text, m_picks.names[i] + ";", "");
    }
    ShowTexts();
    CRecipientDlg picker(m_picks, this);
    if (picker.exec() != QDialog::Accepted) {
        return;
    }
    m_picks = picker.Picks();
    for (size_t i = 0; i < m_picks.ids.size(); ++i) {
        (m_picks.flags[i] == RecipientPicks::kTo ? m_toText : m_ccText) += m_picks.names[i] + ";";
    }
    ShowTexts();
}

void ComposeDialog::OnAddAttachment()
{
    // The working directory belongs to the whole process, so it is noted here and put back after
    // the dialog, whether or not a file was chosen. The error_code overload keeps a failed restore
    // from throwing.
    const std::filesystem::path folder = std::filesystem::current_path();
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("All Files (*)"));
    dialog.setDefaultSuffix(QStringLiteral("ALL"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ReadOnly, false);
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    std::error_code ignored;
    std::filesystem::current_path(folder, ignored);
    if (!chosen) {
        return;
    }
    const std::string path = platform::QStringToGbk(dialog.selectedFiles().front());
    // Compares the path strings exactly as written, so the same file reached by another path
    // counts as a different one.
    if (std::find(m_attachments.begin(), m_attachments.end(), path) != m_attachments.end()) {
        MailMessageBox(this, MailText(kTextFileExists));
        return;
    }
    m_attachments.push_back(path);
    m_attachmentList->addItem(platform::GbkToQString(path));
    m_attachmentList->setCurrentIndex(m_attachmentList->count() - 1);
}

void ComposeDialog::OnRemoveAttachment()
{
    const int at = m_attachmentList->currentIndex();
    if (m_attachments.empty() || at < 0 || at >= static_cast<int>(m_attachments.size())) {
        return;
    }
    m_attachments.erase(m_attachments.begin() + at);
    m_attachmentList->removeItem(at);
    // Selects the entry that moved into the gap, or the first one if the last was removed. Of
    // three entries, removing index 1 leaves 1 selected, removing index 2 selects 0, and removing
    // a sole entry gives -1.
    m_attachmentList->setCurrentIndex(m_attachments.empty() ? -1 : (at >= m_attachmentList->count() ? 0 : at));
}

void ComposeDialog::OnRemoveAllAttachments()
{
    m_attachments.clear();
    FillAttachmentList();
}

void ComposeDialog::OnFindSentMail()
{
    CSentMailDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    TakeTexts();
    // Read while the dialog still exists, as the reference may point into it.
    const SentMail& mail = dialog.Chosen();
    m_subject = mail.subject;
    m_toText = mail.recipient;
    m_body = mail.body;
    // A sent mail keeps its attachment paths in one string, parted by semicolons.
    m_attachments = SplitAtSemicolons(mail.attachments);
    FillAttachmentList();
    m_ccText = mail.cc;
    ShowTexts();
}

void ComposeDialog::OnPrint()
{
    if (!AskOkCancel(this, MailText(kTextAskPrint))) {
        return;
    }
    TakeTexts();
    std::string lastToName;
    // Each To pick overwrites the one before, so the last one remains; without a To pick the name
    // stays empty.
    for (size_t i = 0; i < m_picks.ids.size(); ++i) {
        if (m_picks.flags[i] == RecipientPicks::kTo) {
            lastToName = m_picks.names[i];
        }
    }
    const std::string text = BuildPrintText(m_toText, m_ccText, m_subject, m_body, m_attachments, lastToName);
    // The message's text is private: a 0600 temporary file, removed once printed.
    std::string path;
    const int fd = platform::MakePrivateTempFile("NOLKMP", ".TXT", path);
    bool written = fd >= 0;
    // write may take less than it was offered, so the loop goes on from what is done. If 4096 of
    // 10000 bytes are taken, the next call offers 5904. A result of zero or below ends the loop as
    // a failure; an empty text skips it and counts as written.
    for (size_t done = 0; written && done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        written = n > 0;
        done += written ? static_cast<size_t>(n) : 0;
    }
    // The global qualifier matters: inside this class a plain close names QWidget::close.
    if (fd >= 0) {
        ::close(fd);
    }
    // A partly written file is removed as well, but only if one was created.
    if (!written) {
        if (fd >= 0) {
            unlink(path.c_str());
        }
        MailMessageBox(this, MailText(kTextPrintFileFailed));
        return;
    }
    std::string error;
    const bool printed = platform::PrintTextFile(path, g_printTarget, "NOLKMP.TXT", &error);
    // Removed before any message box, so the text doesn't stay on disk while the box waits.
    // PrintTextFile must therefore be done with the file when it returns.
    unlink(path.c_str());
    if (!printed) {
        MailMessageBox(this, MailText(kTextPrintFailed) + platform::Utf8ToGbk(error));
    }
}

void ComposeDialog::OnAbout()
{
    CAboutDlg about(this);
    about.exec();
}

// The flag makes a second call do nothing, as ending the dialog can lead back here through
// closeEvent or reject. done() ends exec() with Rejected.
void ComposeDialog::OnExit()
{
    if (m_exiting) {
        return;
    }
    m_exiting = true;
    m_picks.Clear();
    m_attachments.clear();
    m_content.clear();
    m_overrides = SendOverrides();
    done(QDialog::Rejected);
}

// Enter closes the window without sending. In the body it still starts a new line, because the
// text editor uses that key itself.
void ComposeDialog::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: OnExit(); return;
    default: QDialog::keyPressEvent(event);
    }
}

void ComposeDialog::closeEvent(QCloseEvent* event)
{
    OnExit();
    event->accept();
}

// Routes QDialog's own ways of cancelling through the same clean-up.
void ComposeDialog::reject()
{
    OnExit();
}

// Only warns: the text isn't cut, and the event goes on to the base class. The body is converted
// and measured last in the condition, so that work is done on focus loss alone.
bool ComposeDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_bodyEdit && event->type() == QEvent::FocusOut &&
        PlainTextOf(m_bodyEdit).size() > kMaxBodyBytes) {
        MailMessageBox(this, MailText(kTextBodyTooLong));
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace mail
