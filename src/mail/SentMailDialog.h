#pragma once
// Dialog 212 "已发过的邮件": lists, searches, deletes and exports the filed messages, and
// hands one back to the compose window for reuse (OK, with Chosen() filled).

#include "mail/core/SentMailStore.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTreeWidget;

namespace mail {

class CSentMailDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSentMailDlg(QWidget* parent = nullptr);
    // The message handed back by 编辑 or a double click.
    const SentMail& Chosen() const { return m_store.Last(); }

    void OnFilter();
    void OnRowClicked();
    void OnDelete();
    void OnClear();
    void OnEdit();

private:
    std::string RowId(int row) const;
    void Notify(const std::string& text);

    SentMailStore m_store;
    QTreeWidget* m_list = nullptr;
    QLineEdit* m_query = nullptr;
    QComboBox* m_column = nullptr;
    QPlainTextEdit* m_body = nullptr;
};

} // namespace mail
