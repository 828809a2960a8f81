#pragma once
// CStubGlanceCtrl: the preview control behind IStubGlance. It owns its ticket list and
// ticket font; the list changes only through GenerateStubGlance, BeginAddTickets and
// AddTicket. Draw paints on any QPainter (screen, image, printer, PDF); paintEvent calls it.
// UI thread only.

#include "ticketform/StubGlance/StubGlance.h"

#include "ticketdata/TicketSample.h"

#include <QDialog>
#include <QFont>
#include <QWidget>

#include <string>
#include <vector>

class QPainter;

class CStubGlanceCtrl : public QWidget, public stubglance::IStubGlance {
public:
    // Columns per line before a ticket format gave any.
    static constexpr int kStartColumns = 80;

    explicit CStubGlanceCtrl(QWidget* parent = nullptr);
    ~CStubGlanceCtrl() override;

    platform::HRESULT GetPassengerNum(int16_t* value) const override;
    platform::HRESULT SetPassengerNum(int16_t value) override;
    platform::HRESULT GetTicketsPerPassenger(int16_t* value) const override;
    platform::HRESULT SetTicketsPerPassenger(int16_t value) override;
    platform::HRESULT GetBackgroundMode(int16_t* value) const override;
    platform::HRESULT SetBackgroundMode(int16_t value) override;
    platform::HRESULT GetFontSize(int16_t* value) const override;
    platform::HRESULT SetFontSize(int16_t value) override;
    platform::HRESULT GetFontColor(int32_t* value) const override;
    platform::HRESULT SetFontColor(int32_t value) override;
    platform::HRESULT GetFontName(stubglance::Variant* value) const override;
    platform::HRESULT SetFontName(const stubglance::Variant& value) override;
    platform::HRESULT GetTicketType(int16_t* value) const override;
    platform::HRESULT SetTicketType(int16_t value) override;

    platform::HRESULT GenerateStubGlance(const char* pnr, int16_t xmlCoded, int16_t ticketType,
                                         const char* ticketingAirline) override;
    platform::HRESULT ShowTicket(int16_t passengerIndex, int16_t ticketIndex) override;
    platform::HRESULT AddTicket(const char* ticket, int16_t* result) override;
    platform::HRESULT BeginAddTickets() override;
    platform::HRESULT EndAddTickets() override;
    platform::HRESULT AboutBox() override;
    QWidget* Widget() override { return this; }

    // Background, then the current ticket's grid in lines of the format's columns.
    void Draw(QPainter& painter, const QRect& client) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void MakeTicketFont();
    void ClearTickets();
    // A successful set: the whole window is painted again.
    void Modified();

    std::vector<ticketdata::Brimquell_Ticket_Sample> m_tickets;
    int m_passengerNum = 0;
    int m_ticketsPerPassenger = 0;
    int m_currentPassenger = 0;
    int m_currentTicket = 0;
    uint8_t m_hasTickets = 0;
    int m_columns = kStartColumns;
    std::string m_formatKey;
    int m_ticketType = 1;
    int16_t m_backgroundMode = 1;
    uint32_t m_backgroundColor = 0;
    int32_t m_fontColor = 0x000A0AFF;
    std::string m_fontName;  // GBK
    int m_fontSize = 16;
    QFont m_ticketFont;
    std::string m_pnrText;
    std::string m_ticketingAirline;
};

// The about box: version text and the maker as a mail link.
class CStubGlanceAboutDlg : public QDialog {
public:
    static constexpr const char* kContactMail = "mailto:rd@brimquell.example";
    explicit CStubGlanceAboutDlg(QWidget* parent = nullptr);
};
