#include "mail/OutlookExchange.h"

#include "mail/MailDialogs.h"
#include "mail/core/MailTexts.h"

#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

#include <cstdio>

namespace mail {

namespace {

void ShowStartFailure(QWidget* owner, platform::HRESULT code)
{
    char text[128];
    std::snprintf(text, sizeof text, MailText(kTextCreateDispatchFailed).c_str(),
                  static_cast<unsigned long>(static_cast<uint32_t>(code)));
    MailMessageBox(owner, text);
}

// The start both contact commands share: the progress window while the program starts. No
// object can start here, so the command ends with the failure and the window closes.
void StartWithProgress(QWidget* owner)
{
    CProgressDlg progress(owner);
    progress.SetText(MailText(kTextStartingOutlook));
    progress.show();
    if (owner) {
        progress.move(owner->geometry().center() - progress.rect().center());
    }
    QApplication::processEvents();
    ShowStartFailure(owner, StartOutlook());
    progress.close();
}

} // namespace

CProgressDlg::CProgressDlg(QWidget* parent) : QDialog(parent)
{
    platform::BuildDialog(*this, MailDialogTemplate(IDD_PROGRESS));
    setModal(false);
    m_text = static_cast<QLabel*>(platform::GetDlgItem(this, 252));
    m_bar = PlaceProgressBar(*this, 203);
}

void CProgressDlg::SetText(const std::string& gbk)
{
    m_text->setText(platform::GbkToQString(gbk));
}

platform::HRESULT StartOutlook()
{
    return platform::REGDB_E_CLASSNOTREG;
}

void ImportOutlookContacts(QWidget* owner, ContactStore&)
{
    StartWithProgress(owner);
}

void ExportOutlookContacts(QWidget* owner, ContactStore&)
{
    StartWithProgress(owner);
}

void ExportSentMailToOutlook(QWidget* owner, SentMailStore&)
{
    ShowStartFailure(owner, StartOutlook());
}

} // namespace mail
