/*
 * Routes session events to the two refund dialogs, which hold all the state; this layer keeps only
 * one hook object and a count of its holders. A reply goes to the choice dialog while that one
 * waits, otherwise to the refund form according to its state. Both dialog objects must exist while
 * the hooks are installed, since the calls go straight to them.
 */
#include "terminal/assistants/TrfdSessionHooks.h"

#include "terminal/assistants/DlgTrfdChoose.h"
#include "terminal/assistants/DlgTrfdShow.h"

#include "platform/MessageTarget.h"
#include "platform/Resources.h"


namespace {

TrfdSessionHooks g_hooks;
int g_holders = 0;

} // namespace

void InstallRefundSessionHooks()
{
    // Only the first holder installs the layer: with two installs the count goes 0, 1, 2, and the
    // layer leaves at the second remove.
    if (g_holders++ == 0)
        InstallSessionHooks(&g_hooks);
}

void RemoveRefundSessionHooks()
{
    // The test for a positive count keeps a surplus remove from driving it below zero, which would
    // stop the next install from taking effect.
    if (g_holders > 0 && --g_holders == 0)
        RemoveSessionHooks(&g_hooks);
}

void TrfdSessionHooks::OnTransmitRefundStatus(CKavloDoc&)
{
    CDlgTrfdShow* form = GetTrfdShowDlg();
    // The status is shown only when the form has a window and one of the two dialogs is in an
    // exchange, so ordinary transmits leave it alone.
    if (!form->HasWindow() || !(GetTrfdChooseDlg()->IsWaitingForReply() || form->IsFormExchangeActive()))
        return;
    PostTextBlock(form->Target(), CDlgTrfdShow::WM_TRFD_STATUS, platform::LoadString(kMsgSubmitting));
}

void TrfdSessionHooks::SetAutoUnlockPid(bool on) { GetTrfdShowDlg()->SetAutoUnlockPid(on); }

void TrfdSessionHooks::OnRefundReply(CKavloDoc&, const std::string& reply)
{
    CDlgTrfdChoose* entry = GetTrfdChooseDlg();
    if (entry->IsWaitingForReply()) {
        entry->OnHostReply(reply);
        // The choice dialog uses up the reply; even if handling it changes the form's state, the
        // form does not get the same reply.
        return;
    }
    CDlgTrfdShow* form = GetTrfdShowDlg();
    // The ticket state is tested first because IsFormExchangeActive is also true for it: that call
    // excludes only kNoExchange.
    if (form->GetFormState() == CDlgTrfdShow::kTicketForm)
        form->OnRefundFormReply(reply);
    else if (form->IsFormExchangeActive())
        form->OnHostReply(reply);
}

void TrfdSessionHooks::OnSubmitTimer() { GetTrfdShowDlg()->OnSubmitTimer(); }

bool TrfdSessionHooks::IsWaitingForDetr() { return GetTrfdChooseDlg()->IsWaitingForDetr(); }

std::string TrfdSessionHooks::GetTicketNo() { return GetTrfdChooseDlg()->GetTicketNo(); }

void TrfdSessionHooks::SetTicketInfo(const DetrTicketInfo& info) { GetTrfdChooseDlg()->SetTicketInfo(info); }

void TrfdSessionHooks::ClearDetrWait() { GetTrfdChooseDlg()->SetWaitingForDetr(false); }

void TrfdSessionHooks::OpenRefundForm() { GetTrfdChooseDlg()->OpenRefundForm(); }

void TrfdSessionHooks::OpenRefundChoose(CKavloDoc&, const std::string& ticket)
{
    CDlgTrfdChoose* entry = GetTrfdChooseDlg();
    entry->SetQueryKind(1);
    OpenTrfdChooseDlg(0);
    entry->SetInternational(true);
    entry->SetTicketNo(ticket);
    // Comes after the flag and the ticket are set, so that the update works with both new values.
    entry->UpdateData(false);
}

void TrfdSessionHooks::PostRefundFormResize() { PostTrfdFormRelayout(); }

void TrfdSessionHooks::ReleaseRefundForm(CKavloDoc& doc)
{
    // Only the dialogs' own document is let go: another session's end leaves them theirs.
    GetTrfdShowDlg()->ForgetDocument(doc);
    GetTrfdChooseDlg()->ForgetDocument(doc);
}
