#pragma once
// CKavloTDEDoc: one TDE session. It keeps the session number, its views (at most four), the
// title, the typed input with its command marks, and the waiting-for-reply state; it sends
// entries to the web-terminal service as command nodes carrying its id, and turns each JSON
// reply into what the view shows. Around that: sign-in mode, the assistants' PNR collection,
// the ticket and EMD check, record-locator capture, batches, hot keys, the session settings,
// its work log and the watch of its printer port. Everything of the control goes through the
// current view. Made by the TDE template; UI thread only (the port watch's callback is posted
// over to it).

#include "terminal/colorscreen/core/AvStructReply.h"
#include "terminal/colorscreen/core/FullScreenForm.h"
#include "terminal/colorscreen/core/PnrPageParser.h"
#include "terminal/session/TdeDocument.h"

#include <QObject>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class CKavloTDEChildFrame;
struct SpoolWatchLibrary;

namespace colorscreen {

class CKavloTDEView;
class ITdeHost;

class CKavloTDEDoc : public QObject, public ITdeDocument {
    Q_OBJECT
public:
    static constexpr int kMaxViews = 4;
    static constexpr int kNoPrintTask = -1;
    static constexpr int kDefaultPrinterPort = 8;
    // Sign-in suffix kinds of the last "SI" entry.
    enum SignInSuffix : int { kSuffixNone = 0, kSuffixR = 1, kSuffixF = 2 };

    CKavloTDEDoc(ITdeHost& host, int sessionIndex, int documentId);
    ~CKavloTDEDoc() override;
    CKavloTDEDoc(const CKavloTDEDoc&) = delete;
    CKavloTDEDoc& operator=(const CKavloTDEDoc&) = delete;

    // --- ITdeDocument ---
    int SessionNumber() const override { return m_sessionIndex; }
    int DocumentId() const override { return m_documentId; }
    bool IsRunningBatch() const override { return m_batchRunning; }
    const FONT_COLOR& Font() const override { return m_fontColor; }
    void StartBatch(const BatchJob& job) override;
    void SendCommand(const std::string& cmd, bool functionKey, bool fullScreen) override;
    void AppendInput(const std::string& text) override { m_pendingInput += text; }
    void InputFunctionKey(int code) override;
    void PassTextToControl(const std::string& text) override;
    void SetWaitingReply(bool waiting) override;
    void LoadSessionSettings() override;
    void ApplyControlConfig(const std::string& config) override;
    bool IsControlReceiving() const override;
    void SetPendingFlag(bool pending) override;
    void FocusControl() override;
    void DeliverAnsweredNode(CommandNode* node) override;

    // --- title and views ---
    void SetTitle();
    const std::string& Title() const { return m_title; }
    // A view being initialised: it takes the next index and becomes current.
    int AddView(CKavloTDEView* view);
    void RemoveView(int index);
    void SetCurrentView(CKavloTDEView* view);
    CKavloTDEView* CurrentView() const { return m_currentView; }
    int ViewCount() const { return m_viewCount; }
    CKavloTDEView* View(int index) const;
    CKavloTDEChildFrame* StatusFrame() const { return m_statusFrame; }

    // --- typing and sending ---
    void TypeIntoControl(const std::string& text, int flag);
    void ShowInitialText();
    const std::string& PendingInput() const { return m_pendingInput; }
    bool IsWaitingReply() const { return m_waitingReply; }
    // What to show for an answered node (an empty text: the document took the reply).
    std::string GetReplyText(CommandNode* node);
    void ReleaseNode(CommandNode* node);
    static int GetSignInSuffixKind(const std::string& cmd);
    int SignInSuffixKind() const { return m_signInSuffixKind; }

    // --- checks and captured values ---
    void ExtractPnrCode(const std::string& screenText);
    void StartTicketCheck();
    void ClearTicketCheck();
    bool IsTicketCheckPending() const { return m_ticketCheckPending != 0; }
    bool CheckEmdPnr(const std::string& reply);
    void SetEmdSeat(bool seat) { m_emdSeat = seat; }
    std::string& RecordLocator() { return m_recordLocator; }
    AvStructReply& AvReply() { return m_avReply; }
    FullScreenForm& Form() { return m_form; }
    void ClearFullScreenForm();

    // --- batches and keys ---
    void PlayNextBatchCommand();
    void ContinueBatch();
    void EndBatch();
    const BatchJob& Batch() const { return m_batch; }
    void OnHotKey(const std::string& keyText);
    void RunKeyMapBatch(int entry);
    void StartBatchForKey(const std::string& keyName);
    static int LookupKeyNameCode(const std::string& name);

    // --- settings, work log and printer port ---
    void OpenWorkLog();
    void CloseWorkLog();
    bool OpenWorkLogFile();
    bool IsWorkLogOpen() const { return m_logOpen; }
    // How often the work log was opened and closed (the settings decide both).
    int WorkLogOpenings() const { return m_logOpenings; }
    int WorkLogClosings() const { return m_logClosings; }
    const SESSION_LOG_INFO& LogInfo() const { return m_logInfo; }
    void AddPrintWatchTask();
    void RemovePrintWatchTask();
    int PrintTaskId() const { return m_printTaskId; }
    // Runs on the watcher's thread: the state is posted over to the document of the task.
    static int PrintWatchCallback(int task, int state, int extra);
    std::string FontHeightToPoints(int height) const;

    ITdeHost& Host() { return m_host; }

signals:
    void titleChanged();

private:
    bool IsPerSessionLog() const;
    bool LogsToDatabase() const;
    void ShowPrinterState(int state);
    void SetFramesStatusPane3(unsigned stringId);

    ITdeHost& m_host;
    int m_sessionIndex;
    int m_documentId;
    int m_viewCount = 0;
    int m_currentViewIndex = 0;
    CKavloTDEView* m_currentView = nullptr;
    CKavloTDEView* m_views[kMaxViews] = {};
    CKavloTDEChildFrame* m_statusFrame = nullptr;
    std::string m_titleText;
    std::string m_title;
    bool m_batchRunning = false;
    bool m_waitingReply = false;
    FullScreenForm m_form;
    std::string m_recordLocator;
    AvStructReply m_avReply;
    PnrPageParser m_pnrParser;
    int m_ticketCheckPending = 0;
    int m_emdPagePending = 0;
    bool m_emdSeat = false;
    int m_signInSuffixKind = kSuffixNone;
    std::string m_pendingInput;
    std::string m_commandGuide;

    BatchJob m_batch;
    SESSION_LOG_INFO m_logInfo{};
    bool m_logOpen = false;
    int m_logOpenings = 0;
    int m_logClosings = 0;
    std::FILE* m_logFile = nullptr;
    SESSION_PRINT_INFO m_printInfo{};
    int m_printType = 0;
    int m_printPort = kDefaultPrinterPort;
    int m_printTaskId = kNoPrintTask;
    std::unique_ptr<SpoolWatchLibrary> m_spoolWatch;
    FONT_COLOR m_fontColor{};
};

} // namespace colorscreen
