#pragma once
// The child window of a TDE view that hosts the terminal screen control: it configures the
// control from the process's configuration document, hands it host output (plain text,
// marked runs, full-screen forms), turns what the control sends into entries, clicks and
// form data for the session, and drives the command-tip panel while the user types.
// User-interface thread.

#include "terminal/colorscreen/core/TdeMessage.h"

#include <QWidget>

#include <map>
#include <string>
#include <vector>

namespace colorscreen {

class CKavloTDEView;
class CPexmoCtl2;
class ITdeSessionLink;
class TdeScreenControl;

class CTdeControl : public QWidget {
    Q_OBJECT

public:
    // Full-screen form states.
    enum : int { kFormNone = 0, kFormStored = 1, kFormEnding = 2, kFormShown = 3 };

    explicit CTdeControl(QWidget* parent = nullptr);
    ~CTdeControl() override;

    // Makes the control and applies the frame's hot keys; false when the control could
    // not be made. The view is set first.
    bool Create();
    void SetView(ITdeSessionLink* view) { m_view = view; }
    // The TDE view whose menus, selections and document the object events reach.
    void SetOwnerView(CKavloTDEView* view) { m_ownerView = view; }

    void ApplyHotKeys(const std::string& text);
    void SetTextColour(const std::string& colour);
    void SetBackgroundColour(const std::string& colour);
    void SetFontSize(const std::string& size);
    void SetFontName(const std::string& name);
    void ApplyConfiguration();

    void ShowHostText(const std::string& text);
    void AppendRawText(const std::string& text);
    void HandleFormData(CTdeData& data);
    bool IsFullScreenActive() const { return m_formState == kFormStored || m_formState == kFormShown; }
    void SendToSession(const std::string& text, bool functionKey, bool fullScreen);

    void InputText(const std::string& text);
    void SetKeyboardLocked(bool locked);
    bool IsKeyboardLocked() const;
    void DisplayMessage(const std::string& message);
    void AppendMessage(const std::string& message);
    void Transmit();
    std::string GetInputText() const;
    std::string GetScreenText() const;
    void FocusScreen();

    // An object's event (click, double click, mouse over) by the prefix of its payload: an
    // entry sent through the session, or the ticket or record-locator menu (TdeDispatch.cpp).
    void DispatchObjectEvent(const CTdeEvent& event);
    // The pop-up menu of `menuId` at the cursor, its commands to the owner view.
    void ShowObjectMenu(uint32_t menuId);

    // The control's message (event 1) and key name (event 8).
    void OnTdeMessage(const std::string& text);
    void OnKeyName(const std::string& name);

    int FormState() const { return m_formState; }
    int RefundKind() const { return m_refundKind; }
    void SetRefundKind(int kind) { m_refundKind = kind; }
    const std::string& LastEntry() const { return m_lastEntry; }
    const std::map<std::string, std::string>& HotKeyMap() const { return m_hotKeyMap; }
    const std::vector<std::string>& ExtraFunctions() const { return m_extraFunctions; }
    TdeScreenControl* ScreenControl() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void HandleEntry(CTdeCommand& command);
    void OnCursorReport(int row, int col);
    void OnCharacter(int code);
    void HideTip();
    void SendObjectEntry(const std::string& entry);

    CPexmoCtl2* m_ctl = nullptr;
    ITdeSessionLink* m_view = nullptr;
    CKavloTDEView* m_ownerView = nullptr;
    std::map<std::string, std::string> m_hotKeyMap;
    std::vector<std::string> m_extraFunctions;
    int m_formState = kFormNone;
    std::string m_lastEntry;
    int m_refundKind = -1;
    std::string m_avPanelCommand;
    std::string m_avPanelDate;
};

} // namespace colorscreen
