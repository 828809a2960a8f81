// The tab strip over a real MDI client: titles as GBK bytes, showing and hiding, the log
// window toggle, activation and the right-click menu.
#include "ControlsTestSupport.h"

#include "terminal/shell/controls/MDITabs.h"

#include "platform/Text.h"
#include "platform/qt/TextQt.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace controlstest;

namespace {

struct TitleCase {
    const char* name;
    std::string title;  // GBK
    std::string shown;
};

class ShortTitle : public testing::TestWithParam<TitleCase> {};

TEST_P(ShortTitle, CutAsGbkBytes) { EXPECT_EQ(CMDITabs::ShortTitle(GetParam().title), GetParam().shown); }

// "中" is D6 D0 in GBK.
INSTANTIATE_TEST_SUITE_P(MDITabs, ShortTitle,
                         testing::Values(TitleCase{"Twenty", "ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKL..."},
                                         TitleCase{"Sixteen", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
                                         TitleCase{"Seventeen", "ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKL..."},
                                         TitleCase{"GbkAcrossTheCut", "ABCDEFGHIJK\xD6\xD0XYZWV", "ABCDEFGHIJK ..."},
                                         TitleCase{"GbkBeforeTheCut", "ABCDEFGHIJ\xD6\xD0XYZWVU", "ABCDEFGHIJ\xD6\xD0..."},
                                         TitleCase{"AllGbk", "\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0",
                                                   "\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0..."}),
                         [](const auto& info) { return std::string(info.param.name); });

// A view that offers a menu for its tab.
class MenuView : public QLabel, public CTabMenuSource {
public:
    QMenu* TabMenu() override { return &m_menu; }
    QMenu m_menu;
};

class Tabs : public testing::Test {
protected:
    void SetUp() override
    {
        m_holder.resize(800, 600);
        auto* column = new QVBoxLayout(&m_holder);
        m_client = new CMDIClientWnd(&m_holder);
        column->addWidget(m_client);
        m_tabs = new CMDITabs;
        m_tabs->CreateTabs(column, m_client, CMDITabs::kTabsOnTop | CMDITabs::kShowIcons);
        m_tabs->SetShowLogWindow([this] { return m_showLog; });
        m_holder.show();
    }
    QMdiSubWindow* Open(const QString& title, QWidget* view = nullptr)
    {
        QMdiSubWindow* window = m_client->addSubWindow(view ? view : new QLabel(title));
        window->setWindowTitle(title);
        window->show();
        Pump();
        return window;
    }
    std::vector<QString> Titles() const
    {
        std::vector<QString> titles;
        for (int i = 0; i < m_tabs->count(); ++i) {
            titles.push_back(m_tabs->tabText(i));
        }
        return titles;
    }

    QWidget m_holder;
    CMDIClientWnd* m_client;
    CMDITabs* m_tabs;
    bool m_showLog = false;
};

} // namespace

TEST_F(Tabs, WindowsOpeningAndClosingMakeTheTabsAndTheStrip)
{
    EXPECT_FALSE(m_tabs->isVisible());
    QMdiSubWindow* first = Open(QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
    EXPECT_TRUE(m_tabs->isVisible());
    EXPECT_EQ(m_tabs->height(), 29);
    EXPECT_LT(m_tabs->y(), m_client->y());
    // A new tab shows the whole title until the next update.
    EXPECT_EQ(Titles(), (std::vector<QString>{"ABCDEFGHIJKLMNOPQRST"}));
    QMdiSubWindow* second = Open(platform::GbkToQString("ABCDEFGHIJK\xD6\xD0XYZWV"));
    EXPECT_EQ(Titles(), (std::vector<QString>{"ABCDEFGHIJKL...", platform::GbkToQString("ABCDEFGHIJK\xD6\xD0XYZWV")}));
    EXPECT_EQ(m_tabs->currentIndex(), 1);
    second->setWindowTitle(QStringLiteral("Session 2"));
    Pump();
    EXPECT_EQ(Titles(), (std::vector<QString>{"ABCDEFGHIJKL...", "Session 2"}));

    // Hidden windows have no tab.
    second->hide();
    Pump();
    EXPECT_EQ(Titles(), (std::vector<QString>{"ABCDEFGHIJKL..."}));
    second->show();
    Pump();
    EXPECT_EQ(m_tabs->count(), 2);

    m_client->MDIDestroy(second);
    Pump();
    EXPECT_EQ(m_tabs->count(), 1);
    first->close();
    Pump();
    EXPECT_EQ(m_tabs->count(), 0);
    EXPECT_FALSE(m_tabs->isVisible());
}

TEST_F(Tabs, LogWindowToggleAndHiddenSessions)
{
    QMdiSubWindow* log = Open(QStringLiteral("Log"));
    log->setProperty(CMDITabs::kLogFrameProperty, true);
    Pump();
    EXPECT_EQ(m_tabs->count(), 0);
    m_showLog = true;
    m_tabs->Update();
    EXPECT_EQ(Titles(), (std::vector<QString>{"Log"}));
    m_showLog = false;
    m_tabs->Update();
    EXPECT_EQ(m_tabs->count(), 0);
    EXPECT_TRUE(log->isVisible());

    QMdiSubWindow* hidden = Open(QStringLiteral("Quiet"));
    hidden->setProperty(CMDITabs::kOpenedHiddenProperty, true);
    Pump();
    EXPECT_EQ(m_tabs->count(), 0);
}

TEST_F(Tabs, ClickActivatesDoubleClickMaximisesRightClickShowsTheMenu)
{
    QMdiSubWindow* first = Open(QStringLiteral("One"));
    auto* view = new MenuView;
    QAction* command = view->m_menu.addAction(QStringLiteral("Copy"));
    bool ran = false;
    QObject::connect(command, &QAction::triggered, [&] { ran = true; });
    QMdiSubWindow* second = Open(QStringLiteral("Two"), view);
    ASSERT_EQ(m_client->activeSubWindow(), second);
    const int firstTab = Titles()[0] == "One" ? 0 : 1;
    Click(m_tabs, m_tabs->tabRect(firstTab).center());
    EXPECT_EQ(m_client->activeSubWindow(), first);

    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(m_tabs->tabRect(firstTab).center()),
                      QPointF(m_tabs->mapToGlobal(m_tabs->tabRect(firstTab).center())), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_tabs, &twice);
    EXPECT_TRUE(first->isMaximized());
    QApplication::sendEvent(m_tabs, &twice);
    EXPECT_FALSE(first->isMaximized());

    // The window whose view offers no menu shows its system menu; the other its own menu,
    // whose command runs.
    QMenu* shown = nullptr;
    const auto rightClick = [&](int index, bool choose) {
        QTimer::singleShot(0, [&, choose] {
            shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (shown && choose) {
                shown->actions().first()->trigger();
            }
            if (shown) {
                shown->close();
            }
        });
        const QPoint at = m_tabs->tabRect(index).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, m_tabs->mapToGlobal(at));
        QApplication::sendEvent(m_tabs, &event);
    };
    rightClick(firstTab, false);
    EXPECT_EQ(shown, first->systemMenu());
    EXPECT_EQ(m_client->activeSubWindow(), first);
    rightClick(1 - firstTab, true);
    EXPECT_EQ(shown, &view->m_menu);
    EXPECT_TRUE(ran);
    EXPECT_EQ(m_client->activeSubWindow(), second);
}
