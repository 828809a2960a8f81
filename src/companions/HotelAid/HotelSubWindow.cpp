#include "companions/HotelAid/HotelSubWindow.h"

#include "companions/HotelAid/HotelResources.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextLimit.h"
#include "platform/qt/TextQt.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

namespace hotelaid {

HotelSubWindow::HotelSubWindow(QWidget* owner, uint32_t templateId, SubWindowKind kind, ResultHandler handler)
    : QDialog(owner), m_kind(kind), m_handler(std::move(handler))
{
    platform::BuildDialog(*this, HotelDialogTemplate(templateId));
    if (auto* ok = qobject_cast<QAbstractButton*>(platform::GetDlgItem(this, 1))) {
        connect(ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
    }
    if (auto* cancel = qobject_cast<QAbstractButton*>(platform::GetDlgItem(this, 2))) {
        connect(cancel, &QAbstractButton::clicked, this, [this] { reject(); });
    }
}

void HotelSubWindow::EndWithoutResult()
{
    m_handler = nullptr;
    hide();
}

void HotelSubWindow::reject()
{
    Deliver("CANCEL", std::string());
}

void HotelSubWindow::Deliver(const std::string& status, const std::string& text)
{
    // The handler runs once; the window may be retired by it, so it is taken first.
    ResultHandler handler = std::exchange(m_handler, nullptr);
    if (handler) {
        handler(status, text);
    }
    hide();
}

std::string ControlText(const QWidget* dialog, int id)
{
    QWidget* control = platform::GetDlgItem(dialog, id);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        return platform::QStringToGbk(edit->text());
    }
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        return platform::QStringToGbk(combo->currentText());
    }
    return {};
}

void SetControlText(QWidget* dialog, int id, const std::string& gbk)
{
    QWidget* control = platform::GetDlgItem(dialog, id);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(platform::GbkToQString(gbk));
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        combo->setEditText(platform::GbkToQString(gbk));
    }
}

void LimitControlBytes(QWidget* dialog, int id, int maxBytes)
{
    platform::LimitTextBytes(qobject_cast<QLineEdit*>(platform::GetDlgItem(dialog, id)), maxBytes);
}

QComboBox* FillCombo(QWidget* dialog, int id, std::initializer_list<const char*> entries)
{
    auto* combo = qobject_cast<QComboBox*>(platform::GetDlgItem(dialog, id));
    if (combo) {
        for (const char* entry : entries) {
            combo->addItem(QString::fromUtf8(entry));
        }
    }
    return combo;
}

Date ToDate(const QDate& date)
{
    return Date{std::chrono::year{date.year()}, std::chrono::month{static_cast<unsigned>(date.month())},
                std::chrono::day{static_cast<unsigned>(date.day())}};
}

QDate ToQDate(const Date& date)
{
    return QDate(static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
                 static_cast<int>(static_cast<unsigned>(date.day())));
}

} // namespace hotelaid
