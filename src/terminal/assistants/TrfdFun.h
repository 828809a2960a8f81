#pragma once
// CTrfdFun: the refund-functions dialog (template 1141), made hidden by the main frame at its
// creation and kept for the frame's life; the frame hands it the refund form number and asks
// it to read refund replies. UI thread only.
// TODO(K36): the dialog itself; until it lands the texts handed in are kept and nothing is
// read from a reply.

#include <QDialog>

#include <string>
#include <vector>

class CTrfdFun : public QDialog {
public:
    static constexpr unsigned kTemplateId = 1141;
    CTrfdFun();
    // Makes the dialog window as a hidden child of `parent`.
    bool Create(QWidget* parent);
    void SetRefundFormNumber(const std::string& text);
    // The reply's refund fields into `out`; false when the reply is none.
    bool ParseRefundReply(const std::string& text, std::string& out);

    const std::vector<std::string>& FormNumbers() const { return m_formNumbers; }
    const std::vector<std::string>& ParsedReplies() const { return m_parsedReplies; }

private:
    std::vector<std::string> m_formNumbers;
    std::vector<std::string> m_parsedReplies;
};
