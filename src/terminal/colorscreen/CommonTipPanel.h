#pragma once
// The command-tip panel as the TDE control host drives it while the user types: shown for
// the entry at the caret, hidden on editing keys and messages, given the Enter key of the
// entries it completes. One panel for the process. User-interface thread.

#include <string>

namespace colorscreen {

class CCommonTipPanel {
public:
    virtual ~CCommonTipPanel() = default;
    virtual void ShowTip(const std::string& entry, int caretX, int caretY, int fontHeight, int charWidth);
    virtual void HideTip();
    virtual bool IsTipVisible() const { return m_visible; }
    virtual void OnEnterKey() {}
    const std::string& TipEntry() const { return m_entry; }

private:
    bool m_visible = false;
    std::string m_entry;
};

// TODO(K37): the panel with its window and tip lists; until then one that keeps only
// whether it is shown and for which entry.
CCommonTipPanel& GetCommonTipPanel();
void ResetCommonTipPanelForTests();

} // namespace colorscreen
