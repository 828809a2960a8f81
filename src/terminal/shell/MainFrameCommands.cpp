// Menu and toolbar commands of the frame, by id.
#include "MainFrame.h"

#include "KavloApp.h"

void CMainFrame::OnCommand(uint32_t id)
{
    switch (id) {
    case kCmdShowWizard:  // 32838 "显示 Kavlo 向导(&W)...", whatever the stored choice
        m_app.RunWizard(this);
        return;
    }
    // TODO(K14): the frame's commands (connect, settings, log window, sessions, ...)
    LaterCall(("Command " + std::to_string(id)).c_str());
}
