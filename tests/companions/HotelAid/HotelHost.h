#pragma once
// A test host for the HotelAid module: a plain widget whose message target runs on the Qt
// thread and records every message with whether it came inside the call the test made
// (sent) or after it (posted). The module is loaded by name through platform::Module, in a
// working folder of the test's own that holds the city and landmark lists.

#include "companions/HotelAid/HotelAid.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "platform/qt/QtDispatcher.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAbstractButton;
class QComboBox;
class QDateEdit;
class QLineEdit;

namespace hoteltest {

struct Received {
    uint32_t message;
    platform::WParam wParam;
    bool sent;
};

class HotelHost : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the lists the panel reads when the module loads, then loads it.
    void LoadModule();
    // SetDlgParent, SetPos(10, 400), ShowDlg(true); the panel from WM_MDIACTIVATE.
    QDialog* ShowPanel();

    // Runs `action` as the test's call: what the target receives meanwhile counts as sent.
    void Call(const std::function<void()>& action);
    void Click(QWidget* dialog, int id);
    void Settle();

    // "command -1 sent", "command 3 posted", "closed sent", "activate sent".
    std::vector<std::string> Notices() const;
    void ForgetNotices() { m_received.clear(); }
    // The next command of `kind` as UTF-8, with carriage returns as "\r"; "<none>" when GetHC is false.
    std::string Fetch(int kind);

    // The one visible sub-window of the panel, or null.
    QDialog* OpenSubWindow() const;
    QLineEdit* Edit(QWidget* dialog, int id) const;
    QComboBox* Combo(QWidget* dialog, int id) const;
    QDateEdit* Picker(QWidget* dialog, int id) const;
    QAbstractButton* Button(QWidget* dialog, int id) const;
    std::string Text(QWidget* dialog, int id) const;  // UTF-8
    void Type(QWidget* control, const char* utf8);
    void Activate(QWidget* window);

    std::string m_work;
    std::string m_oldFolder;
    std::unique_ptr<platform::MessageBoxScript> m_boxes;
    std::unique_ptr<platform::QtDispatcher> m_dispatcher;
    std::unique_ptr<QWidget> m_host;
    platform::TargetId m_target = platform::kNoTarget;
    std::vector<Received> m_received;
    bool m_inside = false;
    platform::Module m_module;
    QDialog* m_panel = nullptr;

    SetDlgParentFunction* SetDlgParent = nullptr;
    ShowDlgFunction* ShowDlg = nullptr;
    SetPosFunction* SetPos = nullptr;
    CloseDlgFunction* CloseDlg = nullptr;
    IsDlgClosedFunction* IsDlgClosed = nullptr;
    GetHCFunction* GetHC = nullptr;
};

} // namespace hoteltest
