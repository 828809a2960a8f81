#pragma once
// CTrfdFun: the refund-functions dialog (template 1141), shown when the host has answered an
// international refund with its refund number: message 707 names the ticket and the number,
// and six buttons type the follow-up entries (refund or reopen the leg, the ticket face,
// view, delete or list refund forms) into the active session. It also reads the refund
// number out of the host's replies while the refund form waits for it. The main frame makes
// it hidden at its creation and keeps it for its life; closing only hides it. UI thread only.

#include "platform/MessageTarget.h"

#include <QDialog>

#include <string>

class CTrfdFun : public QDialog {
public:
    static constexpr unsigned kTemplateId = 1141;
    static constexpr int IDC_MESSAGE = 1142;
    static constexpr uint32_t kMsgGenerated = 707;  // "票号:%s, 退票单号%s 已成功生成!"
    static constexpr uint32_t WM_ADD_LOG_LINE = 1624;

    CTrfdFun();

    // Makes the dialog window as a hidden child of `parent`; false without the template.
    bool Create(QWidget* parent);
    // Where the connection-log lines go (message 1624, the text in a message block).
    void SetLogWindow(platform::TargetId window) { m_logWindow = window; }
    void SetRefundFormNumber(const std::string& number);
    const std::string& RefundFormNumber() const { return m_formNumber; }
    // The refund number of a reply into `number`; the rules' texts go to the connection log.
    bool ParseRefundReply(const std::string& reply, std::string& number);
    // Clears the active session's screen and types the entry at its top, transmitted when
    // asked; nothing without an active session.
    void TypeCommand(const std::string& text, bool transmit);
    void ShowRefundMessage();
    // One of the six buttons (its control id).
    void OnFunctionButton(int id);
    // The message line's text (GBK).
    std::string MessageText() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnInitDialog();
    void LayoutButtons();

    std::string m_formNumber;
    platform::TargetId m_logWindow = platform::kNoTarget;
};
