/*
 * Runs the two booking forms: fills their boxes, reads them back and hands the finished request
 * text to the owner. Both constructors set byte limits and put back remembered details; Details
 * collects such details again from the boxes. On OK the boxes are read into plain structures, the
 * builders check them, and either a message is shown and the form stays in use or the text goes
 * out through Deliver. The controls are reached by numeric id, and the helpers for the boxes
 * common to both forms work on a plain QWidget.
 */
#include "companions/HotelAid/HotelForms.h"

#include "companions/HotelAid/HotelResources.h"
#include "platform/qt/ResourcesQt.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>

namespace hotelaid {

namespace {

// Control ids of the guest rows, rows 1 to 4.
constexpr int kNameIds[4] = {2018, 2019, 2042, 2021};
// In these tables the index is the guest row, so the entries of one row must stay at the same
// position; the ids themselves are not consecutive.
constexpr int kMobileIds[4] = {2022, 2023, 2024, 2025};
constexpr int kPhoneIds[4] = {2020, 2030, 2049, 2031};
constexpr int kDocumentIds[4] = {2026, 2027, 2028, 2029};
constexpr int kTypeIds[4] = {2032, 2033, 2034, 2035};
constexpr int kSexIds[4] = {2036, 2037, 2038, 2039};

constexpr int kArrival = 2045;
constexpr int kFlightAndDate = 2046;
constexpr int kContact = 2048;
constexpr int kContactMobile = 2040;
constexpr int kSpareMobile = 2102;
constexpr int kOther = 2047;
constexpr int kReset = 3;

// Null when the form has no such control or when it is not a combo box.
QComboBox* Combo(const QWidget* form, int id)
{
    return qobject_cast<QComboBox*>(platform::GetDlgItem(form, id));
}

// The arrival box: an empty entry, then 12:00 to 24:00 and 01:00 to 11:00.
void FillArrival(QWidget* form)
{
    QComboBox* arrival = Combo(form, kArrival);
    if (!arrival) {
        return;
    }
    arrival->addItem(QString());
    for (int i = 0; i < 24; ++i) {
        // Counts hours 1 to 24 instead of 0 to 23: i = 0 gives 11 % 24 + 1 = 12, i = 12 gives 23 %
        // 24 + 1 = 24, and i = 13 gives 24 % 24 + 1 = 1.
        const int hour = (12 + i - 1) % 24 + 1;
        arrival->addItem(QString::asprintf("%02d:00", hour));
    }
    arrival->setCurrentIndex(0);
}

void ArrivalToEmptyEntry(QWidget* form)
{
    if (QComboBox* arrival = Combo(form, kArrival)) {
        arrival->setCurrentIndex(0);
    }
}

// Ids 1, 2 and 3 as the forms name their buttons.
void ConnectReset(QWidget* form, std::function<void()> reset)
{
    if (auto* button = qobject_cast<QAbstractButton*>(platform::GetDlgItem(form, kReset))) {
        // The form is the context object, so the connection ends with it and a reset that captured
        // the form cannot run afterwards.
        QObject::connect(button, &QAbstractButton::clicked, form, std::move(reset));
    }
}

// The limits of the boxes both forms have.
void LimitDetailBoxes(QWidget* form)
{
    // The limits count bytes, not characters, so a two-byte GBK character uses up two of them.
    LimitControlBytes(form, kContact, 16);
    LimitControlBytes(form, kContactMobile, 15);
    LimitControlBytes(form, kSpareMobile, 15);
    LimitControlBytes(form, kOther, 70);
}

} // namespace

BookingDetails ReadBookingDetails(const QWidget* form)
{
    BookingDetails details;
    details.arrival = ControlText(form, kArrival);
    details.flightAndDate = ControlText(form, kFlightAndDate);
    details.contact = ControlText(form, kContact);
    details.contactMobile = ControlText(form, kContactMobile);
    details.spareMobile = ControlText(form, kSpareMobile);
    details.other = ControlText(form, kOther);
    const auto& requests = SpecialRequests();
    for (int i = 0; i < kSpecialRequestCount; ++i) {
        auto* box = qobject_cast<QCheckBox*>(platform::GetDlgItem(form, requests[i].id));
        // Stored at the request's table index, which RequestLines uses to find the caption. A box
        // the form lacks counts as not ticked.
        details.ticked[i] = box && box->isChecked();
    }
    return details;
}

CHotelGuestDlg::CHotelGuestDlg(QWidget* owner, const GuestDetails& remembered, ResultHandler handler)
    : HotelSubWindow(owner, kGuestFormTemplate, kGuestForm, std::move(handler))
{
    for (int row = 0; row < 4; ++row) {
        LimitControlBytes(this, kNameIds[row], row == 0 ? 16 : 20);
        LimitControlBytes(this, kMobileIds[row], 15);
        LimitControlBytes(this, kPhoneIds[row], 16);
        LimitControlBytes(this, kDocumentIds[row], 20);
        // The order of the captions matters: Rows takes index 1 as foreign here and as female in
        // the next box, and index 0 is the default for both.
        FillCombo(this, kTypeIds[row], {"内宾", "外宾"})->setCurrentIndex(0);
        FillCombo(this, kSexIds[row], {"男", "女"})->setCurrentIndex(0);
        SetControlText(this, kNameIds[row], remembered.names[row]);
        SetControlText(this, kMobileIds[row], remembered.mobiles[row]);
        SetControlText(this, kPhoneIds[row], remembered.phones[row]);
        SetControlText(this, kDocumentIds[row], remembered.documents[row]);
    }
    LimitDetailBoxes(this);
    LimitControlBytes(this, kFlightAndDate, 30);
    // Arrival starts at its empty entry, which the builder refuses, so the user has to choose a
    // time for each booking.
    FillArrival(this);
    SetControlText(this, kFlightAndDate, remembered.flightAndDate);
    SetControlText(this, kContact, remembered.contact);
    SetControlText(this, kContactMobile, remembered.contactMobile);
    SetControlText(this, kOther, remembered.other);
    // Starting from the remembered name means that merely passing through the name box does not
    // replace the remembered contact.
    m_notedName = remembered.names[0];
    // Installed after the boxes are filled and the name is noted, since the filter compares
    // against that name.
    platform::GetDlgItem(this, kNameIds[0])->installEventFilter(this);
    platform::GetDlgItem(this, kMobileIds[0])->installEventFilter(this);
    ConnectReset(this, [this] { OnReset(); });
}

bool CHotelGuestDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && watched == platform::GetDlgItem(this, kNameIds[0])) {
        // A new first guest is taken as the contact.
        const std::string name = ControlText(this, kNameIds[0]);
        // Acts only on a changed name, so a contact edited by hand survives later visits to the
        // box. The contact's mobile is cleared because it belonged to the previous contact.
        if (name != m_notedName) {
            SetControlText(this, kContact, name);
            SetControlText(this, kContactMobile, std::string());
            m_notedName = name;
        }
    } else if (event->type() == QEvent::FocusOut && watched == platform::GetDlgItem(this, kMobileIds[0])) {
        // Copied whenever the first guest's mobile box loses the focus, changed or not, so it
        // replaces a contact mobile typed earlier.
        SetControlText(this, kContactMobile, ControlText(this, kMobileIds[0]));
    }
    // The event is passed on in every case; the box still needs its own focus handling.
    return HotelSubWindow::eventFilter(watched, event);
}

void CHotelGuestDlg::OnReset()
{
    for (int row = 0; row < 4; ++row) {
        for (int id : {kNameIds[row], kMobileIds[row], kPhoneIds[row], kDocumentIds[row]}) {
            SetControlText(this, id, std::string());
        }
        Combo(this, kTypeIds[row])->setCurrentIndex(0);
        Combo(this, kSexIds[row])->setCurrentIndex(0);
    }
    for (int id : {kFlightAndDate, kContact, kContactMobile, kSpareMobile, kOther}) {
        SetControlText(this, id, std::string());
    }
}

std::array<GuestRow, 4> CHotelGuestDlg::Rows() const
{
    std::array<GuestRow, 4> rows;
    for (int row = 0; row < 4; ++row) {
        rows[row].name = ControlText(this, kNameIds[row]);
        rows[row].mobile = ControlText(this, kMobileIds[row]);
        rows[row].phone = ControlText(this, kPhoneIds[row]);
        rows[row].document = ControlText(this, kDocumentIds[row]);
        // Relies on the constructor having filled the box with the domestic entry first and the
        // foreign one second.
        rows[row].foreign = Combo(this, kTypeIds[row])->currentIndex() == 1;
        rows[row].female = Combo(this, kSexIds[row])->currentIndex() == 1;
    }
    return rows;
}

// Collects the values the constructor can put back, so another form opened with the result starts
// with the same guests and contact.
GuestDetails CHotelGuestDlg::Details() const
{
    GuestDetails details;
    const std::array<GuestRow, 4> rows = Rows();
    for (int row = 0; row < 4; ++row) {
        details.names[row] = rows[row].name;
        details.mobiles[row] = rows[row].mobile;
        details.phones[row] = rows[row].phone;
        details.documents[row] = rows[row].document;
    }
    details.flightAndDate = ControlText(this, kFlightAndDate);
    details.contact = ControlText(this, kContact);
    details.contactMobile = ControlText(this, kContactMobile);
    details.other = ControlText(this, kOther);
    return details;
}

void CHotelGuestDlg::OnOK()
{
    const Built text = BuildGuestFormText(Rows(), ReadBookingDetails(this));
    if (!text.Ok()) {
        ShowHotelMessage(this, text.message);
        // After a refusal the arrival goes back to the empty entry, so the user must choose it
        // again before OK can succeed; the other boxes keep their text.
        ArrivalToEmptyEntry(this);
        return;
    }
    Deliver("OK", text.command);
}

CHotelPnrDlg::CHotelPnrDlg(QWidget* owner, const GuestDetails& remembered, ResultHandler handler)
    : HotelSubWindow(owner, kQuickFormTemplate, kQuickForm, std::move(handler))
{
    LimitDetailBoxes(this);
    FillArrival(this);
    // Only the contact and its mobile are taken over, since this form has no guest rows to fill
    // from the remembered details.
    SetControlText(this, kContact, remembered.contact);
    SetControlText(this, kContactMobile, remembered.contactMobile);
    ConnectReset(this, [this] { OnReset(); });
}

void CHotelPnrDlg::OnReset()
{
    for (int id : {kContact, kContactMobile, kSpareMobile, kOther}) {
        SetControlText(this, id, std::string());
    }
}

// Guest names, numbers and the flight stay empty in the result; only the contact, its mobile and
// the free text come from this form.
GuestDetails CHotelPnrDlg::Details() const
{
    GuestDetails details;
    details.contact = ControlText(this, kContact);
    details.contactMobile = ControlText(this, kContactMobile);
    details.other = ControlText(this, kOther);
    return details;
}

void CHotelPnrDlg::OnOK()
{
    BookingDetails details = ReadBookingDetails(this);
    // The flight belongs to the guest form's text; here it is given in the command head instead.
    details.flightAndDate.clear();
    const Built text = BuildQuickFormText(details);
    // Nothing is delivered on a refusal, so the form remains open for correction with its arrival
    // emptied, as in the guest form.
    if (!text.Ok()) {
        ShowHotelMessage(this, text.message);
        ArrivalToEmptyEntry(this);
        return;
    }
    Deliver("OK", text.command);
}

} // namespace hotelaid
