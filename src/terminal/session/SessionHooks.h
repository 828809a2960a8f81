#pragma once
// The calls a host session makes into the ticketing assistants, the member services, the
// tip and availability panels and the automation events. The parts install their hooks in
// layers (InstallSessionHooks): a layer overrides what it serves, and every call it does not
// override goes on to the layer below it; below the lowest layer each call is inert. The
// session calls them in the order of its reply handling:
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
    virtual void OnTransmitRefundStatus(CKavloDoc& doc) { if (m_below) m_below->OnTransmitRefundStatus(doc); }
    virtual void SetAutoUnlockPid(bool on) { if (m_below) m_below->SetAutoUnlockPid(on); }
    virtual void OnRefundConfirmationReply(CKavloDoc& doc, const std::string& reply)
    {
        if (m_below)
            m_below->OnRefundConfirmationReply(doc, reply);
    }
    virtual void OnRefundReply(CKavloDoc& doc, const std::string& reply) { if (m_below) m_below->OnRefundReply(doc, reply); }
    // The refund entry dialog waits for a DETR or RTKT answer.
    virtual bool IsWaitingForDetr() { return m_below && m_below->IsWaitingForDetr(); }
    virtual std::string GetTicketNo() { return m_below ? m_below->GetTicketNo() : std::string(); }
    virtual void SetTicketInfo(const DetrTicketInfo& info) { if (m_below) m_below->SetTicketInfo(info); }
    virtual void ClearDetrWait() { if (m_below) m_below->ClearDetrWait(); }
    virtual void OpenRefundForm() { if (m_below) m_below->OpenRefundForm(); }
    // The RTKT dialog gets the joined pages of its reply (notify window, text, shown).
    virtual void DeliverRtktReply(CKavloDoc& doc, const std::string& pages) { if (m_below) m_below->DeliverRtktReply(doc, pages); }
    virtual void OnRtReply(CKavloDoc& doc, const std::string& screen) { if (m_below) m_below->OnRtReply(doc, screen); }
    // The automation Session event, for every painted host reply.
    virtual void CPReceive(CKavloDoc& doc, uint16_t a, uint16_t b, uint16_t rid, uint16_t sid, uint16_t did,
                           const std::string& text)
    {
        if (m_below)
            m_below->CPReceive(doc, a, b, rid, sid, did, text);
    }

    // --- the view's refund and RTKT commands ---
    virtual void OpenRefundChoose(CKavloDoc& doc, const std::string& ticket) { if (m_below) m_below->OpenRefundChoose(doc, ticket); }
    virtual void SetRequestedTicket(const std::string& ticket) { if (m_below) m_below->SetRequestedTicket(ticket); }
    virtual void ClearTicketNumbers() { if (m_below) m_below->ClearTicketNumbers(); }
    virtual void AddTicketNumber(const std::string& ticket) { if (m_below) m_below->AddTicketNumber(ticket); }
    virtual void HideRtktDialog() { if (m_below) m_below->HideRtktDialog(); }     // message 1126
    virtual void ShowRtktReply() { if (m_below) m_below->ShowRtktReply(); }       // message 1127
    virtual void OnSubmitTimer() { if (m_below) m_below->OnSubmitTimer(); }       // view timer 1003
    virtual void PostRefundFormResize() { if (m_below) m_below->PostRefundFormResize(); }  // 1124 on a view resize
    virtual void ReleaseRefundForm(CKavloDoc& doc) { if (m_below) m_below->ReleaseRefundForm(doc); }  // the document goes away

    // --- the command tips panel ---
    virtual bool TipsEnabled() { return m_below && m_below->TipsEnabled(); }
    virtual void ShowTip(CKavloDoc& doc, const std::string& entry, int caretRow, int caretColumn, int fontHeight,
                         int charWidth)
    {
        if (m_below)
            m_below->ShowTip(doc, entry, caretRow, caretColumn, fontHeight, charWidth);
    }
    virtual void HideTip() { if (m_below) m_below->HideTip(); }
    virtual void OnEnterKey() { if (m_below) m_below->OnEnterKey(); }

    // --- the availability panel, filled from typed availability entries ---
    virtual bool IsSendingOwnEntry() { return m_below && m_below->IsSendingOwnEntry(); }
    virtual void FillAvPanel(const std::string& departure, const std::string& airline, const std::string& fromTime,
                             const std::string& toTime, bool directOnly)
    {
        if (m_below)
            m_below->FillAvPanel(departure, airline, fromTime, toTime, directOnly);
    }
    virtual void SetCalendarDates(const std::string& outbound, const std::string& back)
    {
        if (m_below)
            m_below->SetCalendarDates(outbound, back);
    }
    virtual void SwapCities() { if (m_below) m_below->SwapCities(); }
    virtual void SendPanelEnter() { if (m_below) m_below->SendPanelEnter(); }

    // --- back-office remarks: one entry per accepted "/"-separated parameter ---
    virtual std::vector<std::string> BuildBackOfficeRemarks(const std::string& params)
    {
        return m_below ? m_below->BuildBackOfficeRemarks(params) : std::vector<std::string>();
    }

    virtual MemberRequestHooks& Member() { return m_below ? m_below->Member() : m_member; }

private:
    friend void InstallSessionHooks(SessionHooks* hooks);
    friend void RemoveSessionHooks(SessionHooks* hooks);
    SessionHooks* m_below = nullptr;
    MemberRequestHooks m_member;
};

// The top layer of this process (an inert one when none is installed).
SessionHooks& TheSessionHooks();
// Puts `hooks` on top of the installed layers. A layer is installed once at a time.
void InstallSessionHooks(SessionHooks* hooks);
// Takes `hooks` out wherever it lies; the layers above it then reach the one below it.
void RemoveSessionHooks(SessionHooks* hooks);
