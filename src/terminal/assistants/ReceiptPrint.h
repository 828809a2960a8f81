#pragma once
// CReceiptPrint: the batch receipt-print dialog (dialog 346), a child of the main frame made on
// first use (message 1632). Its cipher opens the printing program's results, which the frame
// hands back with UpdatePrintResults. UI thread only.
// TODO(K38): the dialog itself; until it lands an empty dialog that keeps the results it is
// given. Its cipher is real: the item key the printing program shares.

#include "terminal/ciphers/OpensslAES.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class CReceiptPrint : public QDialog {
public:
    static constexpr unsigned kTemplateId = 346;
    explicit CReceiptPrint(QWidget* parent);
    // The cipher of the printing program's items; null when no item key could be had.
    OpensslAesEx* Cipher() const { return m_cipher.get(); }
    // The results, in order, are written back to the spreadsheet.
    void UpdatePrintResults(const std::vector<std::string>& results) { m_results.push_back(results); }
    const std::vector<std::vector<std::string>>& ResultLists() const { return m_results; }

private:
    std::unique_ptr<OpensslAesEx> m_cipher;
    std::vector<std::vector<std::string>> m_results;
};
