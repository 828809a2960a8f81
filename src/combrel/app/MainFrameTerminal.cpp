// The frame's side of the terminal link: the connect and disconnect commands, the status
// words and replies the sinks post, and the run's results sent back to the terminal.
#include "MainFrame.h"

#include "CombrelMessages.h"
#include "ConnManager.h"
#include "Panes.h"
#include "platform/MessageBox.h"
#include "terminal/ciphers/ItemKey.h"

#include <QAction>
#include <QMenuBar>

namespace {

// String resource ids for the warnings OnConnectTerminal shows: the first goes with result -1, the
// second with -2.
constexpr uint32_t kEventPointFailedString = 61227, kTerminalNotConnectedString = 61228;

} // namespace

CConnManager& CMainFrame::ConnManager() const
{
    return *m_connManager;
}

// Zero from AttachTerminal means connected, and only then is the left pane switched. After a
// failure the pane keeps its earlier state. The menu is refreshed in either case.
void CMainFrame::OnConnectTerminal()
{
    const int result = m_connManager->AttachTerminal();
    if (result == 0) {
        if (CLeftView* left = GetLeftView()) {
            left->SetConnectedState(true);
        }
    } else if (result == -1) {
        combrel::ShowStringMessage(kEventPointFailedString, platform::MB_OK | platform::MB_ICONWARNING);
    } else if (result == -2) {
        combrel::ShowStringMessage(kTerminalNotConnectedString, platform::MB_OK | platform::MB_ICONWARNING);
    } else {
        combrel::ShowTextMessage("It's a fatal error!", platform::MB_OK | platform::MB_ICONWARNING);
    }
    RefreshCommands();
}

void CMainFrame::OnDisconnectTerminal()
{
    m_connManager->DetachTerminal();
    if (CLeftView* left = GetLeftView()) {
        left->SetConnectedState(false);
    }
    RefreshCommands();
}

// Result 1 keeps the link and shows the session number and the receipt counters. With any other
// result the list, the itinerary lists and the pending work are dropped before the link is
// detached.
void CMainFrame::OnTerminalStatus(uint32_t word)
{
    const int result = m_connManager->OnStatusChange(word);
    if (result == 1) {
        const std::string session = "Session " + std::to_string(m_connManager->GetCurrentSessionIndex());
        if (CLeftView* left = GetLeftView()) {
            left->SetConnectedState(m_connManager->IsAttached() != 0);
            left->ShowSessionText(session);
        }
        ShowReceiptCounters();
    } else {
        if (CLeftView* left = GetLeftView()) {
            left->ClearList();
        }
        m_itinProcess->ResetLists();
        m_connManager->ClearPending();
        OnDisconnectTerminal();
    }
    RefreshCommands();
}

void CMainFrame::RefreshCommands()
{
    if (!menuBar()) {
        return;
    }
    for (QAction* action : menuBar()->findChildren<QAction*>()) {
        // The command id travels in the action's data. An action without data has no id to ask
        // IsCommandEnabled about, so its state is left alone.
        if (action->data().isValid()) {
            action->setEnabled(IsCommandEnabled(action->data().toUInt()));
        }
    }
}

// Puts the ticket results first, then the receipt results, each encrypted on its own behind a
// plain ";". Base64 has no semicolon in its alphabet, so the mark can't turn up inside an item.
std::string CMainFrame::BuildResultText()
{
    // Built on first use and kept for later calls.
    if (!m_itemCipher) {
        m_itemCipher = std::make_unique<CItemCipher>(ItemKeyText());
    }
    std::vector<std::string> items;
    for (const TicketJob& job : m_doneTickets) {
        items.push_back(";" + m_itemCipher->EncryptToBase64(job.result, static_cast<int>(job.result.size())));
    }
    for (const ReceiptSlot& slot : m_usedReceiptNumbers) {
        items.push_back(";" + m_itemCipher->EncryptToBase64(slot.result, static_cast<int>(slot.result.size())));
    }
    // The terminal takes one block of 51200 bytes with its terminating zero: whole items
    // only, the rest is told in the log.
    std::string text;
    size_t taken = 0;
    // Strictly less, to leave a byte for the zero PostResultBlock adds: 51190 bytes plus an item
    // of 9 makes 51199 and fits, an item of 10 makes 51200 and stops the loop. Later items are not
    // tried, even shorter ones, so the order stays unbroken.
    while (taken < items.size() && text.size() + items[taken].size() < kResultBlockSize) {
        text += items[taken++];
    }
    if (taken < items.size()) {
        WriteLog({"", "", std::to_string(items.size() - taken) + " of " + std::to_string(items.size()) +
                              " results did not fit the terminal's block and were not sent", ""});
    }
    return text;
}

void CMainFrame::SendResultsToTerminal()
{
    PostResultBlock(BuildResultText());
}

void CMainFrame::PostResultBlock(const std::string& text)
{
    platform::AutomationClient& client = m_connManager->Client();
    // With no terminal running the block is dropped without a message.
    if (!client.IsRunning()) {
        return;
    }
    QByteArray block(text.data(), static_cast<qsizetype>(text.size()));
    // The zero is part of the data sent: a text of 3 bytes goes out as 4.
    block.append('\0');
    // Synchronous: the terminal has its copy when the call returns; its answer is not used.
    client.Call(QString::fromLatin1(terminal_link::kMainFramePath), QString::fromLatin1(terminal_link::kMainFrameInterface),
                QStringLiteral("PrintResults"), {block});
}
