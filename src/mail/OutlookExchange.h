#pragma once
// The exchange with a desktop mail program's automation object: contacts imported into and
// exported from the address book, filed messages exported. Linux desktops offer no such
// object, so starting it fails with REGDB_E_CLASSNOTREG and each command reports that
// ("CreateDispatch() failed w/error 0x80040154") and ends, closing its progress window.

#include "mail/core/ContactStore.h"
#include "mail/core/SentMailStore.h"

#include "platform/Component.h"

#include <QDialog>

class QLabel;
class QProgressBar;

namespace mail {

// Dialog 213 "导入导出": a line of text over a progress bar, shown without blocking.
class CProgressDlg : public QDialog {
    Q_OBJECT
public:
    explicit CProgressDlg(QWidget* parent = nullptr);
    void SetText(const std::string& gbk);
    QProgressBar* Bar() const { return m_bar; }

private:
    QLabel* m_text = nullptr;
    QProgressBar* m_bar = nullptr;
};

// Starts the mail program's automation object: always the failure code, as no desktop here
// has one.
platform::HRESULT StartOutlook();

// The address book's import and export, and the sent-mail window's export.
void ImportOutlookContacts(QWidget* owner, ContactStore& store);
void ExportOutlookContacts(QWidget* owner, ContactStore& store);
void ExportSentMailToOutlook(QWidget* owner, SentMailStore& store);

} // namespace mail
