/*
 * Lets documents and views run without the application's main frame. A test changes the public
 * settings, opens a document through the host, drives it, and reads the public lists. Calls to the
 * host land in TestHost, while calls to the session hooks land in RecordingHooks, which installs
 * itself for its lifetime. Settings are read at the moment of the call, so a test may change them
 * between two steps. The tests declare hooks and host ahead of the documents, so that the
 * documents are destroyed first.
 */
#pragma once
// A session host for document tests: it keeps what the documents hand to the frame (queued
// frames, log lines, work-log entries) and answers with fixed settings. The recording hooks
// write every hook call into one event list.

#include "terminal/session/KavloDoc.h"
#include "terminal/session/SessionHooks.h"
#include "terminal/session/SessionHost.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace sessiontest {

// One transmitted message: the two addresses from the transmit area and exactly the bytes its
// length covered.
struct QueuedFrame {
    uint16_t address1;
    uint16_t address2;
    std::string frame;
};

// Documents opened here work through a reference to this host, so it has to outlive them.
class TestHost : public ISessionHost {
public:
    TestHost();
    // Hands out the same area on each call. A document fills it and then calls
    // QueueOutgoingMessage, which copies it.
    inputengine::TransmitFrame& TransmitArea() override { return *m_transmit; }
    SessionSlotTable& SessionSlots() override { return m_slots; }
    KEY_MAP_ITEM* KeyMap() override { return m_keyMap.data(); }
    int ScrollBackPages() const override { return scrollBackPages; }
    const std::vector<BatchJob>& BatchList() const override { return batches; }
    bool ShowAllSessions() const override { return showAll; }
    bool HasBackOfficeUrl() const override { return backOffice; }
    void QueueOutgoingMessage() override;
    std::string GetSessionTitleWord(int session) override { return "Session" + std::to_string(session); }
    bool ShowsTechnicalTitle() const override { return technicalTitle; }
    // One session number can have saved text. The default of -1 matches no real index, so without
    // setup the answer is empty.
    std::string GetSavedSessionText(int session) override { return session == savedSession ? savedText : ""; }
    void RestartLoginTimer() override { ++loginTimerRestarts; }
    void WriteSessionLog(const std::string& text) override { sessionLog.push_back(text); }
    void WriteGlobalLog(const std::string& text) override { globalLog.push_back(text); }
    // Indexes 0 to 31 give distinct values, such as 0x105 for index 5, so a test can tell which
    // link color was asked for. Any other index gives 0xFF0000.
    COLORREF GetFontLinkColor(int index) override { return index >= 0 && index < 32 ? 0x100 + index : 0xFF0000; }
    void AddLogLine(const std::string& text) override { logLines.push_back(text); }
    void AddPrintJob(int, const std::string& text) override { printJobs.push_back(text); }
    void SendMail(const std::string& text) override { mails.push_back(text); }
    // Starts and pipe texts share one list, so their order relative to each other can be checked.
    // The prefix tells them apart.
    void StartCombrel(int index) override { combrel.push_back("start " + std::to_string(index)); }
    void SendToCombrelPipe(const std::string& text) override { combrel.push_back("pipe " + text); }
    // Compares addresses. With the default null pointer no document is active until a test sets
    // one.
    bool IsActiveDocument(const CKavloDoc& doc) const override { return &doc == active; }
    void AddScrollMsg(const ScrollMsg& notice) override { scrollMsgs.push_back(notice); }
    void ShowMessagePage() override { ++messagePageShows; }
    void OpenNoticePane(const std::string& from, const std::string& url) override { panes.push_back(from + " " + url); }

    // Opens a document for slot `index` (kind 0, the given RID, SID and first kept byte).
    std::unique_ptr<CKavloDoc> Open(int index, uint16_t rid = 0x21, uint16_t sid = 0x05,
                                    uint16_t kept1 = 12, int position = 0);

    // Grows by one for each queued message of nonzero length. An empty transmit area adds nothing.
    std::vector<QueuedFrame> frames;
    std::vector<std::string> sessionLog, globalLog, logLines, printJobs, mails, panes, combrel;
    std::vector<ScrollMsg> scrollMsgs;
    int messagePageShows = 0;
    std::vector<BatchJob> batches;
    int loginTimerRestarts = 0;
    int scrollBackPages = 10;
    int savedSession = -1;
    std::string savedText;
    bool showAll = false;
    bool backOffice = false;
    bool technicalTitle = false;
    const CKavloDoc* active = nullptr;

private:
    std::unique_ptr<inputengine::TransmitFrame> m_transmit;
    SessionSlotTable m_slots;
    // The braces zero the whole key map, so the documents start without key assignments from the
    // test.
    std::array<KEY_MAP_ITEM, kKeyMapCount> m_keyMap{};
};

// Every hook call as one line, in order.
class RecordingHooks : public SessionHooks {
public:
    // Installing puts this object on top of the layers already there, and calls it does not
    // override go down to them. The destructor has to take it out again, or the hook list would
    // keep a pointer to a dead object.
    RecordingHooks() { InstallSessionHooks(this); }
    ~RecordingHooks() override { RemoveSessionHooks(this); }

    // The leading digit in these lines is fixed text and not a counter. Three different calls
    // write a 5, and the order of calls is the order in the list.
    void OnTransmitRefundStatus(CKavloDoc&) override { events.push_back("1 refund status"); }
    void SetAutoUnlockPid(bool) override { events.push_back("2 auto unlock pid"); }
    void OnRefundConfirmationReply(CKavloDoc&, const std::string&) override { events.push_back("3 refund confirmation"); }
    void OnRefundReply(CKavloDoc&, const std::string&) override { events.push_back("4 refund reply"); }
    // Queries such as this one answer from a field and leave no line in the events.
    bool IsWaitingForDetr() override { return waitingForDetr; }
    std::string GetTicketNo() override { return ticket; }
    // Just the name and the gross refund go into the line. The tax list and the commission are not
    // recorded.
    void SetTicketInfo(const DetrTicketInfo& info) override
    {
        events.push_back("5 ticket info " + info.passengerName + "|" + info.grossRefund);
    }
    // Records the call but leaves waitingForDetr as it is, so a test that needs the wait to end
    // must reset the field.
    void ClearDetrWait() override { events.push_back("5 clear detr wait"); }
    void OpenRefundForm() override { events.push_back("5 open refund form"); }
    void DeliverRtktReply(CKavloDoc&, const std::string& pages) override
    {
        events.push_back("6 rtkt reply");
        // The pages are kept beside the event line, and a second reply overwrites them.
        rtktPages = pages;
    }
    void OnRtReply(CKavloDoc&, const std::string&) override { events.push_back("7 rt reply"); }
    // The line holds the numbers, with the three ids in hex. The text goes to lastReceiveText,
    // where the latest call wins.
    void CPReceive(CKavloDoc&, uint16_t a, uint16_t b, uint16_t rid, uint16_t sid, uint16_t did,
                   const std::string& text) override;
    MemberRequestHooks& Member() override { return member; }
    void OpenRefundChoose(CKavloDoc&, const std::string& ticket) override { events.push_back("refund " + ticket); }
    void SetRequestedTicket(const std::string& ticket) override { events.push_back("requested " + ticket); }
    void ClearTicketNumbers() override { events.push_back("clear tickets"); }
    void AddTicketNumber(const std::string& ticket) override { events.push_back("add ticket " + ticket); }
    void HideRtktDialog() override { events.push_back("hide rtkt"); }
    void ShowRtktReply() override { events.push_back("show rtkt"); }
    void OnSubmitTimer() override { events.push_back("submit timer"); }
    bool IsSendingOwnEntry() override { return sendingOwnEntry; }
    // The unnamed time argument is dropped. Empty parts keep their bars, so a city pair alone
    // gives "fill PEKSHA||", and "|D" is added just for direct flights.
    void FillAvPanel(const std::string& departure, const std::string& airline, const std::string& fromTime,
                     const std::string&, bool directOnly) override
    {
        panel.push_back("fill " + departure + "|" + airline + "|" + fromTime + (directOnly ? "|D" : ""));
    }
    // The second date is ignored, so a return date leaves no trace in the list.
    void SetCalendarDates(const std::string& outbound, const std::string&) override
    {
        panel.push_back("date " + outbound);
    }
    void SwapCities() override { panel.push_back("swap"); }
    void SendPanelEnter() override { panel.push_back("enter"); }
    bool sendingOwnEntry = false;
    // Panel calls have a list of their own, so availability tests can compare it whole without
    // other hook calls in between.
    std::vector<std::string> panel;

    // Notes each dispatched command before it answers, so a command is in the list even when take
    // is false and the call reports it as not taken.
    struct Member : MemberRequestHooks {
        bool Dispatch(CKavloDoc&, const std::string& command) override
        {
            taken.push_back(command);
            return take;
        }
        bool take = true;
        std::vector<std::string> taken;
    } member;

    std::vector<std::string> events;
    std::string rtktPages;
    std::string ticket;
    bool waitingForDetr = false;
    std::string lastReceiveText;
};

// A host data block: STX, the text, ETX.
RcvData Reply(const std::string& text, uint16_t did = 0x31);
// Rows of the current screen up to the last non-blank one, "NN|text", trailing blanks cut.
std::string Rows(const CKavloDoc& doc);
// Covers the frame bytes alone. The two addresses have to be checked separately.
std::string FrameHex(const QueuedFrame& frame);

} // namespace sessiontest
