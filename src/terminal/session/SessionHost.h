#pragma once
// What a session document and its views need of the application and the main frame: the one
// transmit area, the session slots, the settings they read, and the frame's services (send
// queue, titles, logs, print and mail hand-off). The main frame implements it; a test may
// implement it to record the calls. UI thread only.

#include "inputengine/ScreenRecords.h"
#include "settings/SetupStore.h"
#include "terminal/session/core/BatchJob.h"
#include "terminal/session/core/PushedNotice.h"
#include "terminal/session/core/SessionSlots.h"

#include <string>
#include <vector>

class CKavloDoc;

class ISessionHost {
public:
    virtual ~ISessionHost() = default;

    // --- the application ---
    // The program's one transmit area; a document fills it and asks for a send.
    virtual inputengine::TransmitFrame& TransmitArea() = 0;
    virtual SessionSlotTable& SessionSlots() = 0;
    // The key map of the settings block (kKeyMapCount entries); LoadKeyMapSettings fills it.
    virtual KEY_MAP_ITEM* KeyMap() = 0;
    // How many history screens a view pages back through (OTHERS_INFO::Value[6]).
    virtual int ScrollBackPages() const = 0;
    // The batch list of the settings, 20 jobs (Ctrl+F1 ... Ctrl+9).
    virtual const std::vector<BatchJob>& BatchList() const = 0;
    // Show sessions of the hidden kinds too ("-t").
    virtual bool ShowAllSessions() const = 0;
    // The current user has a back-office address (member entries go there).
    virtual bool HasBackOfficeUrl() const = 0;

    // --- the main frame ---
    // Copies the transmit area with its two address words into the send queue.
    virtual void QueueOutgoingMessage() = 0;
    virtual std::string GetSessionTitleWord(int session) = 0;
    // Titles show " %d (RID=%x,SID=%x,DID=%x)" behind the word.
    virtual bool ShowsTechnicalTitle() const = 0;
    // The current user's remembered screen text of a session, shown once.
    virtual std::string GetSavedSessionText(int session) = 0;
    virtual void RestartLoginTimer() = 0;
    // The current account's session work log and the global log.
    virtual void WriteSessionLog(const std::string& text) = 0;
    virtual void WriteGlobalLog(const std::string& text) = 0;
    // Entry 0-31 of the font-link colours; 0xFF0000 outside.
    virtual COLORREF GetFontLinkColor(int index) = 0;
    virtual void AddLogLine(const std::string& text) = 0;
    // Session print and mail hand-off (texts GBK).
    virtual void AddPrintJob(int session, const std::string& text) = 0;
    virtual void SendMail(const std::string& text) = 0;
    // The printing program (the first plug-in) and one message for it on its pipe.
    virtual void StartCombrel(int index) = 0;
    virtual void SendToCombrelPipe(const std::string& text) = 0;
    // The document's current view is the active view of the frame's active child window.
    virtual bool IsActiveDocument(const CKavloDoc& doc) const = 0;

    // --- notices the host pushes inside session data ---
    // Appends to the list of the scrolling-message bar (newest last).
    virtual void AddScrollMsg(const ScrollMsg& notice) = 0;
    // The tip bar shows the program folder's message page afresh.
    virtual void ShowMessagePage() = 0;
    // Opens `url` in the right bar's pane named by `from` ("Hotel", "Car", "Airline").
    virtual void OpenNoticePane(const std::string& from, const std::string& url) = 0;
};
