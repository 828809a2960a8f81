#pragma once
// CDlgCustCode: the customer-code popup the low-price search panel opens above its
// customer-code field, and the keeper of the codes that searches used (CCustCodeStore, in
// the user record file). Its list box tells it of clicks, Enter, Escape and deletions; a
// chosen code goes into the target field, whose change makes the panel filter again. A
// press outside it and outside the field closes it: one customer-code popup at a time
// holds that watch. A frameless tool window that never takes the focus. UI thread only.

#include "terminal/fares/core/CustCodeStore.h"

#include "platform/MessageTarget.h"
#include "platform/qt/QtDispatcher.h"

#include <QDialog>
#include <QRect>

#include <memory>
#include <string>
#include <vector>

class COwnerDrawListBox;
class CRichEditST;

class CDlgCustCode : public QDialog {
public:
    static constexpr unsigned kTemplateId = 322;
    static constexpr int kListId = 1091;
    static constexpr uint32_t kMsgCustCodeChanged = 1244;

    CDlgCustCode();
    ~CDlgCustCode() override;
    // Makes the window from template 322, owned by `parent` (the panel); hidden.
    bool Create(QWidget* parent);

    // The field a chosen code goes into, and the target its change is told to (the panel).
    void SetTargetEdit(CRichEditST* field, platform::TargetId fieldParent);
    void LoadCodes() { m_store.LoadCodes(); }
    void SaveCodes() { m_store.SaveCodes(); }
    void RememberCode(const std::string& code) { m_store.RememberCode(code); }
    const std::vector<std::string>& Filter(const std::string& text) { return m_store.Filter(text); }
    void RemoveCode(const std::string& text) { m_store.RemoveCode(text); }
    const CCustCodeStore& Store() const { return m_store; }

    void FillList(const std::vector<std::string>& codes);
    void SetHighlightText(const std::string& text);
    void SetPlacement(const QRect& screenRect) { m_placement = screenRect; }
    const QRect& Placement() const { return m_placement; }
    void RepaintList();
    // A key of the field (a virtual key) as if pressed in the list.
    void ForwardKey(int virtualKey);
    void InstallMouseHook();
    void RemoveMouseHook();
    static CDlgCustCode* HookedPopup();

    COwnerDrawListBox* ListBox() const { return m_list; }
    platform::TargetId Target() const { return m_target; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    platform::LResult OnMessage(uint32_t message, platform::WParam wParam, platform::LParam lParam);
    void HideAndUnhook();

    CCustCodeStore m_store;
    COwnerDrawListBox* m_list = nullptr;
    CRichEditST* m_targetEdit = nullptr;
    platform::TargetId m_fieldParent = platform::kNoTarget;
    QRect m_placement;
    std::unique_ptr<platform::QtDispatcher> m_dispatcher;
    platform::TargetId m_target = platform::kNoTarget;
};
