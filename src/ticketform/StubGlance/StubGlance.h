#pragma once
// The ticket preview control "StubGlance": shows one ticket sample at a time, its character
// grid in a fixed-pitch font over the picture of the blank ticket stock. Its container makes
// it through platform::CreateComponent (by ProgID or CLSID), puts Widget() into a window
// and fills it from a PNR (GenerateStubGlance) or sample by sample (BeginAddTickets,
// AddTicket, EndAddTickets), then picks the ticket with ShowTicket. The container owns the
// object and deletes it through this interface; the widget goes with it. Texts are GBK.
// UI thread only.

#include "platform/Component.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

class QWidget;

namespace stubglance {

constexpr std::string_view kProgId = "STUBGLANCE.StubGlanceCtrl.1";
constexpr std::string_view kClsid = "{2D0A3B6B-89A7-42BC-85BF-C0B841C8A0D3}";
constexpr std::string_view kModule = "StubGlance";
constexpr std::string_view kFactory = "CreateStubGlanceCtrl";

// The result of setting a property that cannot be set.
constexpr platform::HRESULT kSetNotSupported = static_cast<platform::HRESULT>(0x800A017F);

// A property value of any type, as a container hands one over: nothing, a number or a text.
using Variant = std::variant<std::monostate, int32_t, std::string>;

// Dispatch members in their id order: properties 1-7 (get and put), methods 8-12, AboutBox.
class IStubGlance : public platform::IComponent {
public:
    // 1, 2: read only; setting them gives kSetNotSupported and changes nothing.
    virtual platform::HRESULT GetPassengerNum(int16_t* value) const = 0;
    virtual platform::HRESULT SetPassengerNum(int16_t value) = 0;
    virtual platform::HRESULT GetTicketsPerPassenger(int16_t* value) const = 0;
    virtual platform::HRESULT SetTicketsPerPassenger(int16_t value) = 0;
    // 3: non-zero draws the ticket picture, 0 a plain background.
    virtual platform::HRESULT GetBackgroundMode(int16_t* value) const = 0;
    virtual platform::HRESULT SetBackgroundMode(int16_t value) = 0;
    // 4: character height of the ticket font in pixels.
    virtual platform::HRESULT GetFontSize(int16_t* value) const = 0;
    virtual platform::HRESULT SetFontSize(int16_t value) = 0;
    // 5: text colour as 0x00BBGGRR.
    virtual platform::HRESULT GetFontColor(int32_t* value) const = 0;
    virtual platform::HRESULT SetFontColor(int32_t value) = 0;
    // 6: the face name; read as a text. A value that is not a text is ignored; a text is
    // shown in a message box and the font is made again.
    virtual platform::HRESULT GetFontName(Variant* value) const = 0;
    virtual platform::HRESULT SetFontName(const Variant& value) = 0;
    // 7: the ticket kind; setting it reads that kind's ticket format for its columns.
    virtual platform::HRESULT GetTicketType(int16_t* value) const = 0;
    virtual platform::HRESULT SetTicketType(int16_t value) = 0;

    // 8: the ticket list from a PNR: XML, or a host display when xmlCoded is 0. A null
    // pnr or ticketingAirline changes nothing.
    virtual platform::HRESULT GenerateStubGlance(const char* pnr, int16_t xmlCoded, int16_t ticketType,
                                                 const char* ticketingAirline) = 0;
    // 9: shows ticket `ticketIndex` of passenger `passengerIndex`; no range check (an index
    // outside the list shows no ticket text).
    virtual platform::HRESULT ShowTicket(int16_t passengerIndex, int16_t ticketIndex) = 0;
    // 10: appends one sample holding `ticket` (at most 3,999 bytes, cut at a character
    // boundary); *result is 0.
    virtual platform::HRESULT AddTicket(const char* ticket, int16_t* result) = 0;
    // 11: empties the list; both counts become 0.
    virtual platform::HRESULT BeginAddTickets() = 0;
    // 12: one passenger holding every sample of the list.
    virtual platform::HRESULT EndAddTickets() = 0;
    // The about box, modal.
    virtual platform::HRESULT AboutBox() = 0;

    // The control's window, for the container's layout.
    virtual QWidget* Widget() = 0;
};

// Enters the ProgID and the CLSID, so the control is created by either.
inline bool RegisterStubGlance()
{
    return platform::RegisterComponentNames({kProgId, kClsid}, kModule, kFactory);
}

} // namespace stubglance
