#pragma once
// The two booking forms: the guest form `CHotelGuestDlg` (four guests, arrival, contact,
// requests) and the quick form `CHotelPnrDlg` for guests already in a flight PNR. Each
// builds the lines that follow the panel's booking head. Main thread only.

#include "companions/HotelAid/HotelSubWindow.h"

#include <array>

namespace hotelaid {

// What the panel remembers of the last confirmed guest form (GBK).
struct GuestDetails {
    std::array<std::string, 4> names, mobiles, phones, documents;
    std::string flightAndDate;
    std::string contact, contactMobile;
    std::string other;
};

class CHotelGuestDlg : public HotelSubWindow {
public:
    CHotelGuestDlg(QWidget* owner, const GuestDetails& remembered, ResultHandler handler);
    // The form's details as the panel remembers them after "OK".
    GuestDetails Details() const;

protected:
    void OnOK() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnReset();
    std::array<GuestRow, 4> Rows() const;

    std::string m_notedName;  // the row-1 name as last seen
};

class CHotelPnrDlg : public HotelSubWindow {
public:
    CHotelPnrDlg(QWidget* owner, const GuestDetails& remembered, ResultHandler handler);
    GuestDetails Details() const;  // contact, contact mobile and other requirements

protected:
    void OnOK() override;

private:
    void OnReset();
};

// What both forms read below their guest rows.
BookingDetails ReadBookingDetails(const QWidget* form);

} // namespace hotelaid
