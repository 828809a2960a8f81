#include "HotelHost.h"

#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

#include <filesystem>
#include <unistd.h>

namespace hoteltest {

namespace {

constexpr uint32_t kMdiActivate = 0x0222;

const char* const kCities = "代码,中文,英文,省份,国家,拼音,备注\r\n"
                            "PEK,北京,BEIJING,1,2,3\r\n"
                            "SHA,上海,SHANGHAI,1,2,3\r\n";
const char* const kLandmarks = "编号,城市,地标\r\nA01,PEK,天安门\r\nB01,SHA,外滩\r\n";

} // namespace

void HotelHost::SetUp()
{
    m_oldFolder = std::filesystem::current_path().string();
    m_work = testsupport::MakeTempFolder("work");
    ASSERT_EQ(chdir(m_work.c_str()), 0);
    m_boxes = std::make_unique<platform::MessageBoxScript>();
    m_dispatcher = std::make_unique<platform::QtDispatcher>();
    m_host = std::make_unique<QWidget>();
    m_host->resize(1000, 600);
    m_host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_host.get()));
    m_target = platform::RegisterTarget(
        "HotelTestHost",
        [this](uint32_t message, platform::WParam wParam, platform::LParam) -> platform::LResult {
            m_received.push_back({message, wParam, m_inside});
            return 0;
        },
        *m_dispatcher);
}

void HotelHost::LoadModule()
{
    testsupport::WriteFile(m_work + "/CITY1.csv", platform::Utf8ToGbk(kCities));
    testsupport::WriteFile(m_work + "/城市地标.csv", platform::Utf8ToGbk(kLandmarks));
    ASSERT_TRUE(m_module.Load("HotelAid")) << m_module.Error();
    SetDlgParent = m_module.Get<SetDlgParentFunction>("SetDlgParent");
    ShowDlg = m_module.Get<ShowDlgFunction>("ShowDlg");
    SetPos = m_module.Get<SetPosFunction>("SetPos");
    CloseDlg = m_module.Get<CloseDlgFunction>("CloseDlg");
    IsDlgClosed = m_module.Get<IsDlgClosedFunction>("IsDlgClosed");
    GetHC = m_module.Get<GetHCFunction>("GetHC");
    ASSERT_TRUE(SetDlgParent && ShowDlg && SetPos && CloseDlg && IsDlgClosed && GetHC);
}

void HotelHost::TearDown()
{
    m_module.Free();
    platform::UnregisterTarget(m_target);
    m_host.reset();
    m_dispatcher.reset();
    m_boxes.reset();
    ASSERT_EQ(chdir(m_oldFolder.c_str()), 0);
}

QDialog* HotelHost::ShowPanel()
{
    Call([&] {
        EXPECT_TRUE(SetDlgParent(m_host.get(), m_target));
        SetPos(10, 400);
        ShowDlg(true);
    });
    for (const Received& r : m_received) {
        if (r.message == kMdiActivate) {
            m_panel = reinterpret_cast<QDialog*>(r.wParam);
        }
    }
    EXPECT_NE(m_panel, nullptr);
    ForgetNotices();
    return m_panel;
}

void HotelHost::Call(const std::function<void()>& action)
{
    m_inside = true;
    action();
    m_inside = false;
    Settle();
}

void HotelHost::Click(QWidget* dialog, int id)
{
    QAbstractButton* button = Button(dialog, id);
    ASSERT_NE(button, nullptr) << "no button " << id;
    Call([&] { QTest::mouseClick(button, Qt::LeftButton); });
}

void HotelHost::Settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

std::vector<std::string> HotelHost::Notices() const
{
    std::vector<std::string> notices;
    for (const Received& r : m_received) {
        std::string how = r.sent ? " sent" : " posted";
        if (r.message == WM_HOTEL_COMMAND) {
            notices.push_back("command " + std::to_string(static_cast<intptr_t>(r.wParam)) + how);
        } else if (r.message == WM_HOTEL_CLOSED) {
            notices.push_back("closed" + how);
        } else if (r.message == kMdiActivate) {
            notices.push_back("activate" + how);
        } else {
            notices.push_back("message " + std::to_string(r.message) + how);
        }
    }
    return notices;
}

std::string HotelHost::Fetch(int kind)
{
    char buffer[1024];
    if (!GetHC(kind, buffer, sizeof buffer - 1)) {
        return "<none>";
    }
    return platform::GbkToUtf8(buffer);
}

QDialog* HotelHost::OpenSubWindow() const
{
    QDialog* open = nullptr;
    for (QDialog* dialog : m_panel->findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
        if (dialog->isVisible()) {
            EXPECT_EQ(open, nullptr) << "more than one sub-window shows";
            open = dialog;
        }
    }
    return open;
}

QLineEdit* HotelHost::Edit(QWidget* dialog, int id) const
{
    return qobject_cast<QLineEdit*>(platform::GetDlgItem(dialog, id));
}

QComboBox* HotelHost::Combo(QWidget* dialog, int id) const
{
    return qobject_cast<QComboBox*>(platform::GetDlgItem(dialog, id));
}

QDateEdit* HotelHost::Picker(QWidget* dialog, int id) const
{
    return qobject_cast<QDateEdit*>(platform::GetDlgItem(dialog, id));
}

QAbstractButton* HotelHost::Button(QWidget* dialog, int id) const
{
    return qobject_cast<QAbstractButton*>(platform::GetDlgItem(dialog, id));
}

std::string HotelHost::Text(QWidget* dialog, int id) const
{
    if (QLineEdit* edit = Edit(dialog, id)) {
        return edit->text().toStdString();
    }
    if (QComboBox* combo = Combo(dialog, id)) {
        return combo->currentText().toStdString();
    }
    return "<no text control>";
}

void HotelHost::Type(QWidget* control, const char* utf8)
{
    control->setFocus();
    if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->lineEdit()) {
        combo->lineEdit()->clear();
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->clear();
    }
    const QString text = QString::fromUtf8(utf8);
    bool ascii = true;
    for (QChar c : text) {
        ascii = ascii && c.unicode() < 0x80;
    }
    if (ascii) {
        QTest::keyClicks(control, text);
        return;
    }
    // Chinese comes from the input method as a committed string.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    auto* combo = qobject_cast<QComboBox*>(control);
    QApplication::sendEvent(combo && combo->lineEdit() ? combo->lineEdit() : control, &commit);
}

void HotelHost::Activate(QWidget* window)
{
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
}

} // namespace hoteltest
