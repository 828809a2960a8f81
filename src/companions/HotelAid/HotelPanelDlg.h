#pragma once
// `CHotelPanelDlg`, the hotel panel: three steps (search hotels, choose a hotel, choose a
// room type) and the buttons for the host session. Every action that needs the host
// becomes a command text in one of the library's queues, and the host window is told
// through its message target (sent or posted as each command's kind asks). Opens one
// sub-window at a time (a booking form or an order dialog). Created hidden when the
// library loads, destroyed when it unloads; main thread only.

#include "companions/HotelAid/CommandQueues.h"
#include "companions/HotelAid/HotelAid.h"
#include "companions/HotelAid/HotelForms.h"
#include "companions/HotelAid/SignInFile.h"
#include "platform/MessageTarget.h"

#include <QDialog>
#include <QPointer>

class QComboBox;
class QDateEdit;

namespace hotelaid {

constexpr uint32_t WM_MDIACTIVATE = 0x0222;

// What the library keeps beside its panel: the host, the closed flag and the queues.
struct HotelLink {
    QPointer<QWidget> host;
    platform::TargetId target = platform::kNoTarget;
    bool closed = true;
    CommandQueues queues;
};

class CHotelPanelDlg : public QDialog {
public:
    explicit CHotelPanelDlg(HotelLink& link);
    ~CHotelPanelDlg() override;

    // The host window's part: set the parent, show or hide, place, end.
    void AttachToHost(QWidget* host);
    void ShowPanel(bool show);
    void PlaceAt(int x, int y);
    void EndPanel();

    // The close box: the user dismisses the panel.
    void reject() override;

    // Result handlers of the sub-windows.
    void OnGuestFormResult(const std::string& status, const std::string& text);
    void OnPnrFormResult(const std::string& status, const std::string& text);
    void OnPrintResult(const std::string& status, const std::string& text);
    void OnCancelOrderResult(const std::string& status, const std::string& text);
    void OnLoginResult(const std::string& status, const std::string& text);
    void OnOrderQueryResult(const std::string& status, const std::string& text);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnInitDialog();
    void LoadCityList(const std::string& path);
    void LoadLandmarks(const std::string& path, const std::string& cityCode);
    void LoadCredentials();
    void SaveCredentials();
    void ShowCaption();

    PanelFields ReadFields() const;
    void OnCityKillFocus();
    void OnLandmarkDropDown();
    void OnCheckInCloseUp();
    void OnCheckOutCloseUp();
    void OnHotelQuery();
    void OnHotelChoice();
    void OnHotelInfo();
    void OnSignOut();
    void OnClear();
    void OnGuestBooking();
    void OnQuickBooking();

    // Queues `command` and tells the host: sent (synchronous) or posted.
    void QueueCommand(int kind, const std::string& command, bool sent);
    // Records `window` as the open sub-window (ending one still open) and shows it.
    void OpenSubWindow(HotelSubWindow* window);
    // The open sub-window goes without a result.
    void EndSubWindow();
    // After a result handler: no sub-window is open any more.
    void RetireSubWindow();
    HotelSubWindow::ResultHandler Handler(void (CHotelPanelDlg::*handler)(const std::string&, const std::string&));

    QComboBox* Combo(int id) const;
    QDateEdit* Picker(int id) const;

    HotelLink& m_link;
    QPointer<HotelSubWindow> m_subWindow;
    bool m_subWindowShown = false;
    bool m_captionShown = false;

    std::string m_pendingHead;
    GuestDetails m_guests;
    std::string m_lastNumber;
    SignIn m_signIn;
};

} // namespace hotelaid
