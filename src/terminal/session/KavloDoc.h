#pragma once
// CKavloDoc: one host session. It owns the session's four screen sets, its key event, the
// values of the slot it was opened for, its flags and settings records, the queue of host
// blocks waiting to be painted (at most 100), the command histories of its four screens and
// the batch it plays. Every typed text, function key and transmit goes through it into the
// input engine; host blocks are painted by OnReceiveTick (the view's 60 ms timer). It paints
// nothing and holds no widget: views repaint on `changed`. UI thread only.

#include "inputengine/ScreenRecords.h"
#include "settings/SetupStore.h"
#include "terminal/session/core/BatchJob.h"
#include "terminal/session/core/RefundParsers.h"
#include "terminal/session/core/SessionSlots.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ISessionHost;
namespace colorscreen {
class PnrPageParser;
}

// One host block waiting to be painted.
struct RcvData {
    std::string data;  // from the STX on
    uint32_t length = 0;
    uint16_t headerA = 0;
    uint16_t headerB = 0;
    uint16_t rid = 0;
    uint16_t sid = 0;
    uint16_t did = 0;
};

// The entries typed on one screen (the recall keys walk it; its last entry is what the last
// reply answers) and the flag word the frame keeps per user.
struct CommandHistory {
    std::vector<std::string> entries;
    int32_t flags = -1;
};

class CKavloDoc : public QObject {
    Q_OBJECT
public:
    static constexpr int kScreenSets = 4;
    static constexpr size_t kMaxQueued = 100;
    // Kinds of sessions shown only with "-t": neither 0, 31 nor 41.
    static bool IsAuxiliaryKind(uint16_t kind) { return kind != 0 && kind != 31 && kind != 41; }

    // `position`: the document's place in its template's list, which names its undo keys.
    CKavloDoc(ISessionHost& host, int position);
    ~CKavloDoc() override;
    CKavloDoc(const CKavloDoc&) = delete;
    CKavloDoc& operator=(const CKavloDoc&) = delete;

    // Takes the slot being opened (session number, kind, RID, SID), starts screen set 0 and
    // builds the title.
    void OnNewDocument();

    // --- typing and keys (the current screen set) ---
    // Types text as one key event: 1 transmits, LF ends the line, CR returns off column 0
    // only, 16 and 127 set their marks, other controls are dropped; the last 1920
    // characters of a longer text.
    void InputText(std::string_view text);
    // One function code 301-390; 381 transmits. 1 when the engine carried it out.
    int InputFunctionKey(int code);
    // Moves the cursor (rows 0-23, columns 0-79); nothing while the session waits for a
    // reply.
    void SetCursor(int row, int col);
    void ClearScreen();
    // The entry behind the last start-of-entry mark up to the cursor; the mark's offset, or
    // -1 (out emptied) without one.
    int GetEntryText(std::string& out) const;
    // Sends SOH, RID, SID, DID, STX, text, ETX at once, no mark needed ("RT", "pn").
    void SendRawText(std::string_view text);
    void SetWaitingReply(bool waiting);
    // A transmit by automation locks the user's keys in this session only, until the
    // client unlocks it or the next connection report.
    void SetAutomationLock(bool on);
    bool IsAutomationLocked() const { return m_automationLock; }
    bool IsWaitingReply() const { return m_waitingReply; }
    bool IsHostWait() const;
    void CopyScreenToView() { emit changed(); }

    // --- batches ---
    void StartBatch(const BatchJob& job);
    void OnStopBatch();
    bool IsRunningBatch() const { return m_runningBatch; }
    const BatchJob& Batch() const { return m_batch; }
    // A batch by its Ctrl key name ("Ctrl+F1", "Ctrl+0"); false when the key names none.
    bool StartBatchForKey(std::string_view keyName);

    // --- host blocks ---
    // Appends a block while fewer than 100 wait; false when it was dropped.
    bool QueueReceived(RcvData block);
    size_t QueuedCount() const { return m_queue.size(); }
    // Paints the first waiting block, then hands the reply on. False when none waited.
    bool OnReceiveTick();

    // --- screens and undo ---
    inputengine::ScreenSet& CurrentSet() { return *m_sets[static_cast<size_t>(m_current)]; }
    const inputengine::ScreenSet& CurrentSet() const { return *m_sets[static_cast<size_t>(m_current)]; }
    inputengine::ScreenSet& Set(int index) { return *m_sets.at(static_cast<size_t>(index)); }
    int CurrentScreen() const { return m_current; }
    void SetCurrentScreen(int index);
    // The screen text as 24 lines of 80 cells, each ended by CR LF.
    std::string ScreenLines() const;
    void SaveViewScreen();
    void LoadViewScreen();
    int Position() const { return m_position; }
    // Undo keys move when a session before this one closes.
    void SetPosition(int position);
    int UndoKey(int screen) const { return m_position * kScreenSets + screen; }
    bool UndoScreen();
    bool RedoScreen();
    CommandHistory& History(int screen) { return m_history.at(static_cast<size_t>(screen)); }
    CommandHistory& CurrentHistory() { return History(m_current); }

    // --- the session ---
    int SessionNumber() const { return m_session; }
    uint16_t Kind() const { return m_kind; }
    uint16_t Rid() const { return m_rid; }
    uint16_t Sid() const { return m_sid; }
    bool IsAuxiliary() const { return m_auxiliary; }
    LinkAddress Address() const { return m_address; }
    bool IsActiveSession() const;
    void SetTitle();
    const std::string& Title() const { return m_title; }
    void LoadSessionSettings();
    const FONT_COLOR& Font() const { return m_font; }
    COLORREF LinkColor() const { return m_linkColor; }
    void SetPageRequest(bool on) { m_pageRequest = on; }
    bool PageRequest() const { return m_pageRequest; }
    void SetWaitingRtkt(bool on) { m_waitingRtkt = on; }
    bool IsWaitingRtkt() const { return m_waitingRtkt; }
    void SetBannerPending(bool on) { m_bannerPending = on; }
    bool BannerPending() const { return m_bannerPending; }
    ISessionHost& Host() { return m_host; }

signals:
    // The current screen, its cursor or its flags changed: views repaint.
    void changed();
    void titleChanged();
    // A reply was painted; `text` is its screen (views run their reply parsers on it).
    void replyPainted(const QString& command);

private:
    int RunEngine(int action, std::string_view text = {});
    void Transmit();
    void TypeText(std::string_view text);
    void InitUndo(int screen);
    void EndUndoUnit();
    void ApplyRewindState(bool undo);
    void HandleReply(const RcvData& block);
    bool HandlePushedNotices(const std::string& text);
    bool HandleDetrWait(const std::string& reply);
    bool HandleRtktWait(const std::string& reply);
    bool HandlePnrRetrieval();
    void PlayNextBatchCommand();
    void EndBatch();
    std::string LastEntry() const;

    ISessionHost& m_host;
    int m_position = 0;
    std::array<std::unique_ptr<inputengine::ScreenSet>, kScreenSets> m_sets;
    std::array<bool, kScreenSets> m_undoStarted{};
    std::unique_ptr<inputengine::ScreenSet> m_savedScreen;
    std::unique_ptr<inputengine::KeyEvent> m_keyEvent;
    int m_current = 0;
    std::deque<RcvData> m_queue;
    std::array<CommandHistory, kScreenSets> m_history;

    int m_session = 0;
    uint16_t m_kind = 0;
    uint16_t m_rid = 0;
    uint16_t m_sid = 0;
    SessionSlot m_slot{};
    LinkAddress m_address{};
    bool m_auxiliary = false;
    std::string m_title;

    bool m_waitingReply = false;
    bool m_automationLock = false;
    bool m_waitingRtkt = false;
    bool m_pageRequest = false;
    bool m_workLogOpen = false;
    bool m_bannerPending = false;
    SESSION_LOG_INFO m_logInfo{};
    SESSION_LOG_INFO m_newLogInfo{};
    FONT_COLOR m_font{};
    SESSION_PRINT_INFO m_print{};
    COLORREF m_linkColor = 0xFF0000;

    bool m_runningBatch = false;
    BatchJob m_batch;
    bool m_batchWaitsForUser = false;

    // The refund entry dialog's RTKT answer spans pages; the RTKT dialog's too.
    bool m_rtktRemembered = false;
    std::string m_rtktPages;
    DetrTicketInfo m_detrInfo;
    // Pages of a PNR the assistants collect, one parser for all of them.
    std::unique_ptr<colorscreen::PnrPageParser> m_pnrParser;

    // The availability panel's last entry and date, kept between entries.
    std::string m_avCommand;
    std::string m_avDate;
};
