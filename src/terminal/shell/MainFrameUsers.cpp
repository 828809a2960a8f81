// User accounts, plug-ins, companions and bars of later work, in the order creation and
// close call them.
#include "MainFrame.h"

void CMainFrame::BuildPlugInBar() { LaterCall("BuildPlugInBar"); }                // TODO(K26)
void CMainFrame::StartDirectPrint() { LaterCall("StartDirectPrint"); }            // TODO(K26)
void CMainFrame::DisconnectDirectPrint() { LaterCall("DisconnectDirectPrint"); }  // TODO(K26)
void CMainFrame::RestoreUserAccounts() { LaterCall("RestoreUserAccounts"); }      // TODO(K18)
void CMainFrame::LoadCurrentUser() { LaterCall("LoadCurrentUser"); }              // TODO(K18)
void CMainFrame::ActivateCurrentUser() { LaterCall("ActivateCurrentUser"); }      // TODO(K18)
void CMainFrame::RefreshUserButtonTip() { LaterCall("RefreshUserButtonTip"); }    // TODO(K18)
void CMainFrame::CreateCompanionDialogs() { LaterCall("CreateCompanionDialogs"); } // TODO(K36)
void CMainFrame::SetupMessageButton() { LaterCall("SetupMessageButton"); }        // TODO(K27)
void CMainFrame::RemovePlugInButtons() { LaterCall("RemovePlugInButtons"); }      // TODO(K26)
void CMainFrame::DestroyCompanionDialogs() { LaterCall("DestroyCompanionDialogs"); } // TODO(K36)

bool CMainFrame::GetUserAccount(int index, CUserAccount** out)
{
    if (index >= 0 && index < kBuiltInUsers) {
        *out = &m_accounts[index];
        return true;
    }
    if (index >= kBuiltInUsers && index < getExternalUserCount() + kBuiltInUsers) {
        *out = &m_accounts[kBuiltInUsers];
        return true;
    }
    return false;
}

CUserAccount* CMainFrame::CurrentAccount()
{
    CUserAccount* account = nullptr;
    return GetUserAccount(m_currentUserIndex, &account) ? account : nullptr;
}
