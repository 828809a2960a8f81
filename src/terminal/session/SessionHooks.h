#pragma once
// The calls a host session makes into the ticketing assistants, the member services, the
// tip and availability panels and the automation events. Each is inert here; the issues
// that build those parts install their own hooks (SetSessionHooks) and override what they
// serve. The session calls them in the order of its reply handling:
//   transmit:  OnTransmitRefundStatus (1)
//   reply:     CPReceive, then SetAutoUnlockPid (2), OnRefundConfirmationReply (3),
//              OnRefundReply (4), the DETR wait (5), DeliverRtktReply (6), OnRtReply (7);
//              the PNR retrieval (8) is the document's own.
// UI thread only.

#include "terminal/session/core/RefundParsers.h"

#include <cstdint>
#include <string>
#include <vector>

class CKavloDoc;

// The member request of the back-office services ("ID", "CID", "ULS" entries).
class MemberRequestHooks {
public:
    virtual ~MemberRequestHooks() = default;
    // True when the request took the entry: nothing goes to the host for it.
    virtual bool Dispatch(CKavloDoc&, const std::string& /*command*/) { return false; }
    virtual std::string GetCommand() { return {}; }
    virtual std::string GetResultText() { return {}; }
    virtual std::string GetUrl() { return {}; }
    virtual std::string GetDisplayText() { return {}; }
    virtual bool IsResultReady() { return false; }
    virtual void SetResultReady() {}
    virtual void ClearResultReady() {}
    virtual int GetDisplayMode() { return 0; }
    // Where the caret goes after a page: row and column counted from 1.
    virtual void GetTextExtent(int& row, int& column) { row = column = 1; }
    virtual void GetScreenSize(int& rows, int& columns) { rows = 24, columns = 80; }
    virtual bool IsFirstPage() { return true; }
    virtual bool IsLastPage() { return true; }
    virtual void PrevPage() {}
    virtual void NextPage() {}
    virtual void UpdateResultText() {}
    virtual std::string NormalizeText(const std::string& text) { return text; }
    virtual void AddRowButtons(CKavloDoc&) {}
    virtual void OnRowButton(int /*code*/) {}
};

class SessionHooks {
public:
    virtual ~SessionHooks() = default;

    // --- reply hand-off ---
    virtual void OnTransmitRefundStatus(CKavloDoc&) {}
    virtual void SetAutoUnlockPid(bool) {}
    virtual void OnRefundConfirmationReply(CKavloDoc&, const std::string& /*reply*/) {}
    virtual void OnRefundReply(CKavloDoc&, const std::string& /*reply*/) {}
    // The refund entry dialog waits for a DETR or RTKT answer.
    virtual bool IsWaitingForDetr() { return false; }
    virtual std::string GetTicketNo() { return {}; }
    virtual void SetTicketInfo(const DetrTicketInfo&) {}
    virtual void ClearDetrWait() {}
    virtual void OpenRefundForm() {}
    // The RTKT dialog gets the joined pages of its reply (notify window, text, shown).
    virtual void DeliverRtktReply(CKavloDoc&, const std::string& /*pages*/) {}
    virtual void OnRtReply(CKavloDoc&, const std::string& /*screen*/) {}
    // The automation Session event, for every painted host reply.
    virtual void CPReceive(CKavloDoc&, uint16_t /*a*/, uint16_t /*b*/, uint16_t /*rid*/,
                           uint16_t /*sid*/, uint16_t /*did*/, const std::string& /*text*/) {}

    // --- the view's refund and RTKT commands ---
    virtual void OpenRefundChoose(CKavloDoc&, const std::string& /*ticket*/) {}
    virtual void SetRequestedTicket(const std::string& /*ticket*/) {}
    virtual void ClearTicketNumbers() {}
    virtual void AddTicketNumber(const std::string& /*ticket*/) {}
    virtual void HideRtktDialog() {}     // message 1126
    virtual void ShowRtktReply() {}      // message 1127
    virtual void OnSubmitTimer() {}      // view timer 1003
    virtual void PostRefundFormResize() {}  // message 1124 on a view resize
    virtual void ReleaseRefundForm(CKavloDoc&) {}  // the document goes away

    // --- the command tips panel ---
    virtual bool TipsEnabled() { return false; }
    virtual void ShowTip(CKavloDoc&, const std::string& /*entry*/, int /*caretRow*/,
                         int /*caretColumn*/, int /*fontHeight*/, int /*charWidth*/) {}
    virtual void HideTip() {}
    virtual void OnEnterKey() {}

    // --- the availability panel, filled from typed availability entries ---
    virtual bool IsSendingOwnEntry() { return false; }
    virtual void FillAvPanel(const std::string& /*departure*/, const std::string& /*airline*/,
                             const std::string& /*fromTime*/, const std::string& /*toTime*/,
                             bool /*directOnly*/) {}
    virtual void SetCalendarDates(const std::string& /*outbound*/, const std::string& /*back*/) {}
    virtual void SwapCities() {}
    virtual void SendPanelEnter() {}

    // --- back-office remarks: one entry per accepted "/"-separated parameter ---
    virtual std::vector<std::string> BuildBackOfficeRemarks(const std::string& /*params*/) { return {}; }

    virtual MemberRequestHooks& Member() { return m_member; }

private:
    MemberRequestHooks m_member;
};

// The hooks of this process; null puts the inert ones back.
SessionHooks& TheSessionHooks();
void SetSessionHooks(SessionHooks* hooks);
