/*
 * Each of these small dialogs turns its fields into one text and hands it to the opener's result
 * handler with a status word. The constructors choose a template and kind, limit some fields and
 * fill in what the opener remembers. OnOK checks the input where a check is needed, then calls
 * Deliver; when a check fails it returns without delivering, so the user can correct the fields.
 * The dialogs put only the arguments into text; the panel's result methods add the command word in
 * front.
 */
#include "companions/HotelAid/HotelOrderDialogs.h"

#include "companions/HotelAid/HotelResources.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDateEdit>

namespace hotelaid {

namespace {

constexpr int kNumber = 2072;
constexpr int kCancelButton = 2081;
constexpr int kUser = 2100;
constexpr int kPassword = 2103;
constexpr int kPassenger = 2102;
constexpr int kStartTick = 2110;
constexpr int kStartPicker = 2104;
constexpr int kEndTick = 2111;
constexpr int kEndPicker = 2112;
// The same number as kPassword is no clash: controls are looked up within one dialog, and the two
// belong to different templates.
constexpr int kQueryOrder = 2103;

// The order dialogs' own checks show their text under the library's name.
void ShowCheck(QWidget* owner, const char* utf8)
{
    platform::ShowMessageBox(owner, platform::Utf8ToGbk(utf8), kLibraryName, platform::MB_OK);
}

// The dialog's own Item, so each lookup stays inside the dialog passed in.
QWidget* Item(const QWidget* dialog, int id)
{
    return platform::GetDlgItem(dialog, id);
}

} // namespace

CHotelPrintDlg::CHotelPrintDlg(QWidget* owner, const std::string& lastNumber, ResultHandler handler)
    : HotelSubWindow(owner, kPrintTemplate, kPrintItinerary, std::move(handler))
{
    SetControlText(this, kNumber, lastNumber);
}

// The panel calls this while handling the result, before the dialog is deleted, to remember the
// number for the next print or cancel dialog.
std::string CHotelPrintDlg::Number() const
{
    return ControlText(this, kNumber);
}

void CHotelPrintDlg::OnOK()
{
    Deliver("OK", PrintItineraryText(Number()));
}

CHotelCancelDlg::CHotelCancelDlg(QWidget* owner, const std::string& lastNumber, ResultHandler handler)
    : HotelSubWindow(owner, kCancelTemplate, kCancelOrder, std::move(handler))
{
    // The limit counts bytes, not characters: six digits fit, but only three two-byte GBK
    // characters.
    LimitControlBytes(this, kNumber, 6);
    SetControlText(this, kNumber, lastNumber);
    if (auto* cancel = qobject_cast<QAbstractButton*>(Item(this, kCancelButton))) {
        connect(cancel, &QAbstractButton::clicked, this, [this] { reject(); });
    }
}

std::string CHotelCancelDlg::Number() const
{
    return ControlText(this, kNumber);
}

// An empty number delivers nothing. Declining the confirmation does deliver, as "CANCEL" with
// empty text, and the panel then forgets its remembered number.
void CHotelCancelDlg::OnOK()
{
    if (Number().empty()) {
        ShowCheck(this, "请输入订单号码!");
        return;
    }
    const int answer = platform::ShowMessageBox(this, platform::Utf8ToGbk("确认删除订单吗??"),
                                                platform::Utf8ToGbk("确认取消"), platform::MB_OKCANCEL);
    if (answer == platform::IDOK) {
        Deliver("OK", CancelOrderText(Number()));
    } else {
        Deliver("CANCEL", std::string());
    }
}

CHotelLoginDlg::CHotelLoginDlg(QWidget* owner, const std::string& user, const std::string& password,
                               ResultHandler handler)
    : HotelSubWindow(owner, kSignInTemplate, kSignIn, std::move(handler))
{
    LimitControlBytes(this, kUser, 20);
    LimitControlBytes(this, kPassword, 20);
    SetControlText(this, kUser, user);
    SetControlText(this, kPassword, password);
}

std::string CHotelLoginDlg::User() const
{
    return ControlText(this, kUser);
}

std::string CHotelLoginDlg::Password() const
{
    return ControlText(this, kPassword);
}

// Both fields must be filled before anything is delivered; the panel reads User() and Password()
// again on "OK" to keep them.
void CHotelLoginDlg::OnOK()
{
    if (User().empty() || Password().empty()) {
        ShowCheck(this, "用户名和密码不能为空！！");
        return;
    }
    Deliver("OK", SignInText(User(), Password()));
}

CHotelOrderQueryDlg::CHotelOrderQueryDlg(QWidget* owner, ResultHandler handler)
    : HotelSubWindow(owner, kOrderQueryTemplate, kOrderQuery, std::move(handler))
{
    LimitControlBytes(this, kPassenger, 40);
    LimitControlBytes(this, kQueryOrder, 20);
    if (auto* start = qobject_cast<QAbstractButton*>(Item(this, kStartTick))) {
        connect(start, &QAbstractButton::clicked, this, [this] { OnStartTicked(); });
    }
    if (auto* end = qobject_cast<QAbstractButton*>(Item(this, kEndTick))) {
        connect(end, &QAbstractButton::clicked, this, [this] { OnEndTicked(); });
    }
}

// The start picker's enabled state is the switch, not the tick itself. Turning the start off also
// unticks and disables the end, so an end date can't stay in use without a start date.
void CHotelOrderQueryDlg::OnStartTicked()
{
    QWidget* startPicker = Item(this, kStartPicker);
    if (startPicker->isEnabled()) {
        startPicker->setEnabled(false);
        qobject_cast<QCheckBox*>(Item(this, kEndTick))->setChecked(false);
        Item(this, kEndTick)->setEnabled(false);
        Item(this, kEndPicker)->setEnabled(false);
    } else {
        startPicker->setEnabled(true);
        Item(this, kEndTick)->setEnabled(true);
    }
}

void CHotelOrderQueryDlg::OnEndTicked()
{
    QWidget* endPicker = Item(this, kEndPicker);
    endPicker->setEnabled(!endPicker->isEnabled());
}

// A disabled picker still holds a date, so both dates are copied and useStart and useEnd say
// whether they count. OrderQueryText gives no value when there is nothing to search by.
void CHotelOrderQueryDlg::OnOK()
{
    OrderQuery query;
    query.orderNumber = ControlText(this, kQueryOrder);
    query.passenger = ControlText(this, kPassenger);
    auto* start = qobject_cast<QDateEdit*>(Item(this, kStartPicker));
    auto* end = qobject_cast<QDateEdit*>(Item(this, kEndPicker));
    query.useStart = start->isEnabled();
    query.start = ToDate(start->date());
    query.useEnd = end->isEnabled();
    query.end = ToDate(end->date());
    std::optional<std::string> text = OrderQueryText(query);
    if (!text) {
        ShowCheck(this, "查询条件不能全部为空!!");
        return;
    }
    Deliver("OK", *text);
}

} // namespace hotelaid
