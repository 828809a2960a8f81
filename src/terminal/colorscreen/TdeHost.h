#pragma once
// What TDE session documents and views need of the application and the main frame: titles,
// batches, key maps, the session settings they read, the work logs, the frame's switches and
// services (sign-in texts, boxes, the printing program, the settings sheet). The main frame
// implements it; the TDE template hands it to every document and view. UI thread only.

#include "settings/SetupStore.h"
#include "terminal/session/core/BatchJob.h"

#include <string>
#include <vector>

class CAirlineQueDlg;
class CDlgRtkt;
class ITdeDocument;
class QMdiArea;
class QMdiSubWindow;

namespace colorscreen {

class IReplyColoringContext;

class ITdeHost {
public:
    virtual ~ITdeHost() = default;

    // --- titles and windows ---
    virtual bool ShowsTechnicalTitle() const = 0;
    virtual std::string GetSessionTitleWord(int session) = 0;
    // The window tabs rebuilt from the child windows' titles.
    virtual void UpdateTabs() = 0;
    virtual QMdiArea* TdeArea() const = 0;
    // A TDE document and its first frame join or leave the frame's list.
    virtual void TdeDocumentOpened(ITdeDocument* doc, QMdiSubWindow* frame) = 0;
    virtual void TdeDocumentClosed(ITdeDocument* doc) = 0;
    // The right bar as the active tab asks.
    virtual void UpdateRightBar() = 0;
    virtual void AddLogLine(const std::string& text) = 0;
    virtual int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t style) = 0;

    // --- batches and keys ---
    virtual const std::vector<BatchJob>& BatchList() const = 0;
    // The application's key map (kKeyMapCount entries).
    virtual KEY_MAP_ITEM* KeyMap() = 0;
    // The key-index map built once (the ordinary sessions' key-map loader).
    virtual void EnsureKeyIndexMap() = 0;
    virtual std::string GetHotKeyText() = 0;

    // --- settings and switches ---
    virtual COLORREF GetFontLinkColor(int index) = 0;
    virtual std::string PrinterPortName(int port) = 0;
    virtual std::string PrinterTypeName(int type) = 0;
    virtual void SetEraseMode(bool on) = 0;
    virtual bool ColorScreenOn() const = 0;
    virtual bool SealRecallOn() const = 0;
    virtual bool CommandTipsOn() const = 0;
    // The settings sheet for the font and colours of `session` only.
    virtual void OpenSessionSettings(int session) = 0;

    // --- work logs ---
    virtual const WORK_LOG_INFO& WorkLogSettings() const = 0;
    virtual bool ConnectHistoryDb() = 0;
    virtual void DisconnectHistoryDb() = 0;
    virtual bool IsHistoryDbConnected() const = 0;
    virtual bool OpenGlobalLog() = 0;
    virtual void CloseGlobalLog() = 0;
    virtual bool IsGlobalLogOpen() const = 0;
    // One line into the current account's session work log; false without an account.
    virtual bool WriteTdeSessionLog(const std::string& line) = 0;

    // --- the current user ---
    // True once per account: its show-command-guide flag was set and is now cleared.
    virtual bool TakeCommandGuideFlag() = 0;
    virtual void ReloadSessionTexts() = 0;
    virtual std::string GetSavedSessionText(int slot) = 0;
    virtual void RestartLoginTimer() = 0;
    // Message 1625 to the frame: the structured-availability request.
    virtual void PostAvStructRequest() = 0;

    // --- services of the frame ---
    virtual void StartCombrel(int index) = 0;
    virtual void SendToCombrelPipe(const std::string& text) = 0;
    // The frame's low-price search panel; null while it has none.
    virtual CAirlineQueDlg* AvailabilityPanel() const = 0;
    // The frame's RTKT dialog; null while it has none.
    virtual CDlgRtkt* RtktDialog() const = 0;
    virtual IReplyColoringContext& ColoringContext() = 0;
};

} // namespace colorscreen
