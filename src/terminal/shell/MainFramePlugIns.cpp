// The plug-ins of the settings: their bar ("Plugin") and menu, starting one, and the one
// message at a time the printing program reads from the pipe "CombrelPipe". The bar, the
// menu and the starts run on the UI thread; each pipe message waits for its reader on a
// worker thread of its own, which reports back to the frame by posted messages.
#include "MainFrame.h"

#include "KavloApp.h"
#include "controls/ButtonST.h"

#include "platform/LocalPipe.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Resources.h"
#include "platform/Text.h"
#include "platform/qt/TextQt.h"
#include "settings/SetupStore.h"
#include "terminal/colorscreen/core/EntryText.h"
#include "terminal/session/TimerButton.h"
#include "terminal/web/QxWebService.h"
#include "terminal/web/WebHost.h"

#include <QAction>
#include <QFrame>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QToolBar>

#include <atomic>
#include <cstring>
#include <strings.h>

namespace {

// The bar takes no more than this many, even when the settings hold more.
constexpr size_t kMaxPlugInsShown = 12;
constexpr uint32_t kPlugInMenuText = 59156;
// Counted from zero, so the menu becomes the sixth of the bar when there are enough others.
constexpr int kPlugInMenuPosition = 5;
// Marks the separator's place in m_plugInTips. It has no entry in the path list and uses up no
// command number.
constexpr const char* kSeparatorTip = "SEPARATOR";
constexpr const char* kPipeName = "CombrelPipe";
constexpr const char* kNotForServiceUsers = "The Combrel doesn't support qxt-user at present!";
constexpr const char* kNoItinerarySettings = "There is no permission for qxt-user to set the Itinerary at present!";
constexpr const char* kWriteFailed = "Named pipe write failed";

// Atomic because pipe threads read it while the UI thread may set it. 60000 ms is one minute, for
// the reader's coming and again for the write.
std::atomic<int> g_pipeWaitMs{60000};

std::string Field(const char* field, size_t capacity) { return std::string(field, strnlen(field, capacity)); }

// A message for the frame from a pipe thread: a box or a log line, the text in a block.
void PostPipeText(uint32_t message, const std::string& text)
{
    // One byte more than the text, for the closing zero. The thread looks the frame up by window
    // class and posts, so it touches no widget itself.
    auto* block = static_cast<char*>(platform::AllocMessageBlock(text.size() + 1));
    std::memcpy(block, text.c_str(), text.size() + 1);
    platform::PostMessage(platform::FindWindow(CKavloApp::kMainWindowClass), message, 0,
                          reinterpret_cast<platform::LParam>(block), true);
}

} // namespace

// Reaches waits that are already running, since their loop reads the value again in each round.
void CMainFrame::SetCombrelPipeWait(int milliseconds) { g_pipeWaitMs = milliseconds; }

// Fills the key, path, parameter and tip lists along with the buttons but does not empty them.
// They must be empty on entry, or the first button does not get kCmdPlugInFirst.
void CMainFrame::BuildPlugInBar()
{
    if (!m_plugInBar) {
        m_plugInBar = new QToolBar(this);
        m_plugInBar->setObjectName("Plugin");
        m_plugInBar->setMovable(true);
        addToolBar(Qt::TopToolBarArea, m_plugInBar);
    }
    const AppSettings& settings = m_app.Settings();
    // A negative count becomes 0, which hides the bar; one that is too large is cut to the size of
    // the settings' array.
    const int count = std::clamp(settings.plugInCount, 0, static_cast<int>(kMaxPlugIns));
    if (count == 0) {
        m_plugInBar->hide();
        m_plugInBarShown = false;
        return;
    }
    m_plugInBar->setWindowTitle("Plugin");
    const std::vector<PLUGIN_INFO> list(settings.plugIns.begin(),
                                        settings.plugIns.begin() + std::min(static_cast<size_t>(count), kMaxPlugInsShown));

    const auto isAgent = [](const PLUGIN_INFO& plugIn) {
        return strcasecmp(Field(plugIn.Type, sizeof plugIn.Type).c_str(), "AGENT") == 0;
    };
    const auto addButton = [this](const PLUGIN_INFO& plugIn, const QRect& rect) {
        // Read before the path is added, so the command's distance from kCmdPlugInFirst is the
        // path's index. StartCombrel() relies on this.
        const uint32_t command = kCmdPlugInFirst + static_cast<uint32_t>(m_plugInPaths.size());
        m_plugInKeys.push_back(Field(plugIn.KeyName, sizeof plugIn.KeyName));
        m_plugInPaths.push_back(Field(plugIn.ExePath, sizeof plugIn.ExePath));
        m_plugInParams.push_back(Field(plugIn.ParaList, sizeof plugIn.ParaList));
        const std::string tip = Field(plugIn.Tips, sizeof plugIn.Tips);
        m_plugInTips.push_back(tip);
        auto* button = new CButtonST(m_plugInBar);
        button->setGeometry(rect);
        button->setFont(font());
        button->setProperty("command", command);
        button->SetTipText(tip.c_str());
        // A picture that cannot be read leaves the button without one.
        const QImage picture(platform::GbkToQString(platform::ToLinuxPath(Field(plugIn.BmpPath, sizeof plugIn.BmpPath))));
        if (!picture.isNull())
            button->SetStateBitmaps(picture, QColor(), QImage(), QColor());
        connect(button, &QAbstractButton::clicked, this, [this, command] { OnCommand(command); });
        button->show();
        m_plugInButtons.push_back(button);
    };

    int agents = 0;
    // Agents go first and the others in a second pass, so commands follow the order on the bar,
    // not that of the settings.
    for (const PLUGIN_INFO& plugIn : list) {
        if (!isAgent(plugIn))
            continue;
        // Buttons stand 24 pixels apart. QRect counts both corners as inside, hence the "- 1": the
        // first covers x 7 to 28, the second starts at 31.
        addButton(plugIn, QRect(QPoint(agents * 24 + 7, 2), QPoint(agents * 24 + 29 - 1, 28 - 1)));
        ++agents;
    }
    int right = agents * 24 + 5;  // the last agent button's right edge
    // The server's countdown button follows the agents' buttons.
    TimerButton::SetHost(m_plugInBar, [this] { SetTimer(m_timerButton, 1000); });
    // Must be asked before Instance(), which may create the button. Only a new one is hidden; an
    // existing one keeps its state.
    const bool existed = TimerButton::Existing() != nullptr;
    if (TimerButton* timer = TimerButton::Instance()) {
        if (!existed)
            timer->hide();
        timer->SetSlot(agents);
    }
    if (agents < static_cast<int>(list.size())) {
        // With two agents `right` is 53 and the line starts at 57; the first other button starts
        // at 57 + 11 = 68 and `right` becomes 91.
        const int separator = right + 4;
        auto* line = new QFrame(m_plugInBar);
        line->setFrameStyle(QFrame::Box | QFrame::Plain);
        m_plugInSeparator = line;
        m_plugInSeparator->setGeometry(QRect(QPoint(separator, 2), QPoint(separator + 9 - 4 - 1, 25 - 1)));
        m_plugInSeparator->show();
        // Without agents there is no tip yet and no marker is added, so the menu does not begin
        // with a separator.
        if (!m_plugInTips.empty())
            m_plugInTips.push_back(kSeparatorTip);
        int others = 0;
        for (const PLUGIN_INFO& plugIn : list) {
            if (isAgent(plugIn))
                continue;
            const int left = separator + others * 24 + 11;
            addButton(plugIn, QRect(QPoint(left, 2), QPoint(left + 23 - 1, 26 - 1)));
            right = left + 23;
            ++others;
        }
    }
    // Leaves one more button's width and the margin: a `right` of 91 gives a minimum width of 122.
    m_plugInBar->setMinimumSize(right + 24 + 7, 30);
    m_plugInBar->show();
    m_plugInBarShown = true;
}

// Built from m_plugInTips, so it has to run after BuildPlugInBar() has filled them.
void CMainFrame::BuildPlugInMenu()
{
    if (!m_plugInMenu)
        m_plugInMenu = new QMenu(this);
    m_plugInMenu->clear();
    const QString title = platform::GbkToQString(platform::LoadString(kPlugInMenuText));
    QMenuBar* bar = menuBar();
    if (!m_plugInTips.empty()) {
        // Counts only real items, skipping the separator, so an item and its button send the same
        // command.
        uint32_t command = kCmdPlugInFirst;
        for (const std::string& tip : m_plugInTips) {
            if (tip == kSeparatorTip) {
                m_plugInMenu->addSeparator();
                continue;
            }
            QAction* item = m_plugInMenu->addAction(platform::GbkToQString(tip));
            item->setData(command);
            connect(item, &QAction::triggered, this, [this, command] { OnCommand(command); });
            ++command;
        }
        m_plugInMenu->setTitle(title);
        const QList<QAction*> top = bar->actions();
        // The menu's own action is taken out first, so a rebuild moves it instead of adding a
        // second. `top` was read before that: if it held six with this menu among them, value(5)
        // is now null, and inserting before null appends.
        bar->removeAction(m_plugInMenu->menuAction());
        if (top.size() > kPlugInMenuPosition)
            bar->insertMenu(bar->actions().value(kPlugInMenuPosition), m_plugInMenu);
        else
            bar->addMenu(m_plugInMenu);
    } else {
        // actions() returns a copy of the list, so removing inside the loop does not disturb it.
        for (QAction* action : bar->actions()) {
            if (action->menu() && action->text().contains(title))
                bar->removeAction(action);
        }
    }
    bar->update();
}

void CMainFrame::RemovePlugInButtons()
{
    // A deleted widget leaves its parent, so the bar will not delete it again. The pointers are
    // dropped afterwards; the path and tip lists are not touched.
    for (CButtonST* button : m_plugInButtons)
        delete button;
    m_plugInButtons.clear();
}

void CMainFrame::OnPlugInBarCommand()
{
    // The flag flips even without a bar, but BuildPlugInBar() sets it anew.
    m_plugInBarShown = !m_plugInBarShown;
    if (m_plugInBar)
        m_plugInBar->setVisible(m_plugInBarShown);
}

bool CMainFrame::IsServiceUser()
{
    CUserAccount* account = CurrentAccount();
    // Nobody logged in counts as no service user, so the plug-ins stay available.
    if (!account)
        return false;
    const MUL_KAVLO_INFO& record = account->Records().KavloInfo;
    return CQxWebService::GetInstance()->CheckServerHost(
        colorscreen::TrimmedOf(Field(record.UserName, sizeof record.UserName), " \t\r\n"));
}

void CMainFrame::OnPlugInCommand(uint32_t command)
{
    // A command below kCmdPlugInFirst wraps to a negative index, which StartCombrel() refuses.
    StartCombrel(static_cast<int>(command - kCmdPlugInFirst));
    // Sent after the start: the program then has the pipe's waiting time to come up and read it.
    SendToCombrelPipe("-i:");
}

void CMainFrame::OnItinerarySettings()
{
    // Checked here although StartCombrel() checks too: the user gets the message about the
    // itinerary, and nothing goes to the pipe.
    if (IsServiceUser()) {
        m_app.ShowMessageBox(kNoItinerarySettings, CKavloApp::kCaption, platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    // Index 0 is the first button on the bar, an agent if there is one.
    StartCombrel(0);
    SendToCombrelPipe("-s:");
}

void CMainFrame::StartCombrel(int index)
{
    if (IsServiceUser()) {
        m_app.ShowMessageBox(kNotForServiceUsers, CKavloApp::kCaption, platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    if (index < 0 || index >= static_cast<int>(m_plugInPaths.size()))
        return;
    const std::string path = platform::ToLinuxPath(m_plugInPaths[static_cast<size_t>(index)]);
    // The program starts in its own folder: "/a/b/run" gives "/a/b". A path without a slash gives
    // an empty folder.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    // The program alone, by argument vector: no shell reads the path. A failed start is not
    // reported.
    QProcess::startDetached(platform::GbkToQString(path), {}, platform::GbkToQString(folder));
}

// Returns at once; a worker thread does the waiting. m_pipeJobs has no lock, so it is for the UI
// thread alone.
void CMainFrame::SendToCombrelPipe(const std::string& text)
{
    // The reader takes at most this much; a longer text would arrive cut.
    if (text.size() > kMaxCombrelMessage) {
        m_app.ShowMessageBox(kWriteFailed, CKavloApp::kCaption, platform::MB_OK);
        return;
    }
    // Finished writers are let go.
    for (auto it = m_pipeJobs.begin(); it != m_pipeJobs.end();) {
        // `done` is the thread's last step, so this join hardly waits. Without it the erase would
        // destroy a joinable thread, which ends the process.
        if ((*it)->done) {
            (*it)->thread.join();
            it = m_pipeJobs.erase(it);
        } else {
            ++it;
        }
    }
    // The job lives on the heap, so the thread's pointer stays valid when the list grows or moves.
    auto job = std::make_unique<CombrelPipeJob>();
    CombrelPipeJob* raw = job.get();
    // The text is captured by copy, as the caller's string may be gone before a reader comes.
    raw->thread = std::thread([raw, text] {
        CombrelPipeThread(*raw, text);
        raw->done = true;
    });
    m_pipeJobs.push_back(std::move(job));
}

// Runs on the worker thread. Its result is not used by SendToCombrelPipe(); what the user learns
// comes through PostPipeText().
int CMainFrame::CombrelPipeThread(CombrelPipeJob& job, const std::string& text)
{
    // Only the first 40 bytes go into the log lines.
    const std::string shortText = text.substr(0, 40);
    platform::LocalPipeServer& server = job.server;
    // One message at a time: while an earlier one waits for its reader, the name is held.
    if (!server.Listen(kPipeName)) {
        PostPipeText(kMessageLogLine, "Combrel pipe: message dropped, an earlier one still waits (" + shortText + ")");
        return -1;
    }
    // A reader that never comes must not hold the pipe for good: the wait ends, the message
    // is dropped and the next one can be served.
    constexpr int kSliceMs = 100;
    platform::LocalPipe reader;
    // Waiting in slices of 100 ms lets a stop be seen within about one slice; one minute makes 600
    // rounds. The time is summed from the slices, not read from a clock.
    for (int waited = 0; !reader.IsOpen() && !job.stop && waited < g_pipeWaitMs.load(); waited += kSliceMs)
        reader = server.Accept(kSliceMs);
    if (!reader.IsOpen()) {
        server.Close();
        // A wait ended by StopCombrelPipes() is not reported.
        if (!job.stop)
            PostPipeText(kMessageLogLine, "Combrel pipe: no reader came, message dropped (" + shortText + ")");
        return -1;
    }
    // The write gets the whole waiting time again, and job.stop is not looked at here meanwhile.
    const bool written = reader.Write(text, g_pipeWaitMs.load());
    reader.Close();
    // Closed before any report, so the name is free for the next message.
    server.Close();
    if (!written) {
        PostPipeText(kMsgPipeBox, kWriteFailed);
        return -1;
    }
    return 0;
}

void CMainFrame::StopCombrelPipes()
{
    // All jobs are told first and joined afterwards, so their waits end side by side and not one
    // after another.
    for (auto& job : m_pipeJobs)
        job->stop = true;
    for (auto& job : m_pipeJobs)
        job->thread.join();
    // Only after the joins: each thread uses its job to the end.
    m_pipeJobs.clear();
}
