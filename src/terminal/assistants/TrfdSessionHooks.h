#pragma once
// The refund dialogs' layer of the session hooks: a transmit shows "正在提交指令" in the
// refund form, "AUTO UNLOCK PID" raises the form's flag, replies go to the refund entry
// dialog while it waits and then to the refund form, the international ticket queries'
// answers reach the entry dialog, the view's submit timer the form, the view's
// refund command opens it, a view's resize lays the form out again, and a closing session
// document is forgotten by both dialogs. The main frame installs it for its life.
// UI thread only.

#include "terminal/session/SessionHooks.h"

class TrfdSessionHooks : public SessionHooks {
public:
    static constexpr uint32_t kMsgSubmitting = 403;  // "正在提交指令"

    void OnTransmitRefundStatus(CKavloDoc& doc) override;
    void SetAutoUnlockPid(bool on) override;
    void OnRefundReply(CKavloDoc& doc, const std::string& reply) override;
    bool IsWaitingForDetr() override;
    std::string GetTicketNo() override;
    void SetTicketInfo(const DetrTicketInfo& info) override;
    void ClearDetrWait() override;
    void OpenRefundForm() override;
    void OpenRefundChoose(CKavloDoc& doc, const std::string& ticket) override;
    void OnSubmitTimer() override;
    void PostRefundFormResize() override;
    void ReleaseRefundForm(CKavloDoc& doc) override;
};

// The layer on top of the installed ones while any caller holds it (each install is
// matched by one remove).
void InstallRefundSessionHooks();
void RemoveRefundSessionHooks();
