#pragma once
// The low-price search panel at the tool dialog's size inside a window of its own, shown
// and active, with the fixture lists, the language module and a recording notify target.

#include "SearchPanelTestSupport.h"

#include "terminal/fares/AirlineQueDlg.h"
#include "terminal/fares/CityListDlg.h"
#include "terminal/fares/DlgCustCode.h"
#include "terminal/shell/controls/RichEditST.h"

#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"
#include "support/TestSupport.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace searchtest {

// The panel at the tool dialog's size inside a window of its own, shown and active.
class SearchPanel : public testing::Test {
protected:
    void SetUp() override { Make(false); }
    void Make(bool english)
    {
        PrepareProgramFolder(english);
        m_window = std::make_unique<QWidget>();
        m_window->setGeometry(100, 100, 400, 300);
        m_panel = new CAirlineQueDlg;
        ASSERT_TRUE(m_panel->Create(m_window.get()));
        m_panel->SetNotifyWindow(m_notify.Target());
        m_panel->setGeometry(0, 0, 382, 270);
        m_window->show();
        m_window->activateWindow();
        ASSERT_TRUE(testsupport::WaitUntil([&] { return m_window->isActiveWindow(); }));
    }
    CRichEditST* Field(int id) { return m_panel->Field(id); }
    CRichEditST* Departure() { return Field(CAirlineQueDlg::IDC_DEPARTURE); }
    CRichEditST* Arrival() { return Field(CAirlineQueDlg::IDC_ARRIVAL); }
    CRichEditST* Airline() { return Field(CAirlineQueDlg::IDC_AIRLINE); }
    CRichEditST* CustCode() { return Field(CAirlineQueDlg::IDC_CUSTCODE); }
    CCityListDlg* Popup() { return m_panel->GetCityListPopup(); }
    // A click into a field, as the agent starts typing there.
    void TypeInto(CRichEditST* field, const QString& text)
    {
        Click(field->viewport(), QPoint(5, field->viewport()->height() / 2));
        Type(field, text);
    }
    std::string Text(CRichEditST* field) { return platform::QStringToGbk(field->toPlainText()); }
    QRect ScreenRectOf(QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }
    void ClickButton(int id) { Click(platform::GetDlgItem(m_panel, id)); }
    QPoint Centre(const PanelRect& r) { return QPoint(r.CentreX(), r.CentreY()); }

    RecordingNotify m_notify;
    std::unique_ptr<QWidget> m_window;
    CAirlineQueDlg* m_panel = nullptr;
};

} // namespace searchtest
