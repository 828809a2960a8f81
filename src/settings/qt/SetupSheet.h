#pragma once
// The settings sheet: a modal dialog of 17 pages that edits copies of the settings records
// and writes them only on OK, after every page has checked its values (a wrong value is
// named on its page and the sheet stays open). Pages, in order: 0 users, 1 login, 2 proxy,
// 3 mail, 4 database, 5 other options, 6 work log, 7 session font and colours, 8 session
// print, 9 session work log, 10 batch, 11 key map, 12 function map, 13 plug-ins, 14 airline
// codes, 15 city codes, 16 printer frame. Widgets carry object names ("page.N", "login.port",
// "sheet.ok", ...) that tests drive.

#include "platform/MessageTarget.h"

#include <QDialog>

#include <memory>

class QListWidget;
class QStackedWidget;

namespace setupsheet {
class SetupPage;
struct SheetState;
constexpr int kPageCount = 17;
constexpr int kBatchPage = 10;
constexpr int kSessionFontPage = 7;
}

class CSetupSheet : public QDialog {
    Q_OBJECT
public:
    // sessionCount 0 offers all 32 sessions.
    CSetupSheet(int sessionCount, int activeSession, QWidget* parent = nullptr);
    ~CSetupSheet() override;

    void SetActivePage(int page);
    int ActivePage() const;
    // The session the session pages show.
    void SelectSession(int session);

    // Checks every page, writes every record; false (the sheet stays) on a wrong value or
    // a failed write, after the box that names it.
    bool OnOK();

private:
    std::unique_ptr<setupsheet::SheetState> m_state;
    QListWidget* m_pageList = nullptr;
    QStackedWidget* m_stack = nullptr;
    std::vector<setupsheet::SetupPage*> m_pages;
};

// Shows the sheet modally over the active window. `owner` receives 1406 and 1404 as the
// sheet opens and 1405 after OK (SetSettingsOwner). Opens on page 10 with openPage10, on the
// font page of activeSession with openSessionFont. True when closed with OK.
bool ShowGlobalProp(int sessionCount, platform::TargetId owner, int activeSession,
                    bool openPage10, bool openSessionFont);
