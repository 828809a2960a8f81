#pragma once
// The four small dialogs around orders and the host sign-in: print itinerary
// (`CHotelPrintDlg`), cancel order (`CHotelCancelDlg`), sign-in (`CHotelLoginDlg`) and order
// query (`CHotelOrderQueryDlg`). Main thread only.

#include "companions/HotelAid/HotelSubWindow.h"

namespace hotelaid {

class CHotelPrintDlg : public HotelSubWindow {
public:
    CHotelPrintDlg(QWidget* owner, const std::string& lastNumber, ResultHandler handler);
    std::string Number() const;

protected:
    void OnOK() override;
};

class CHotelCancelDlg : public HotelSubWindow {
public:
    CHotelCancelDlg(QWidget* owner, const std::string& lastNumber, ResultHandler handler);
    std::string Number() const;

protected:
    void OnOK() override;
};

class CHotelLoginDlg : public HotelSubWindow {
public:
    CHotelLoginDlg(QWidget* owner, const std::string& user, const std::string& password, ResultHandler handler);
    std::string User() const;
    std::string Password() const;

protected:
    void OnOK() override;
};

class CHotelOrderQueryDlg : public HotelSubWindow {
public:
    CHotelOrderQueryDlg(QWidget* owner, ResultHandler handler);

protected:
    void OnOK() override;

private:
    void OnStartTicked();
    void OnEndTicked();
};

} // namespace hotelaid
