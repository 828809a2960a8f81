// Menu and toolbar commands of the frame, by id.
#include "MainFrame.h"

void CMainFrame::OnCommand(uint32_t id)
{
    // TODO(K14): the frame's commands (connect, settings, log window, sessions, ...)
    LaterCall(("Command " + std::to_string(id)).c_str());
}
