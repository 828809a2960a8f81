#pragma once
// The library's own string table and dialog templates: the panel (2000), the guest form
// (2001), the quick form (2002) and the order dialogs (2003-2006). Written in UTF-8 here and
// handed out as GBK, as templates of platform/Resources.h. Main thread only.

#include "platform/Resources.h"

#include <string>

class QWidget;

namespace hotelaid {

// Dialog template ids.
enum HotelTemplate : uint32_t {
    kPanelTemplate = 2000,
    kGuestFormTemplate = 2001,
    kQuickFormTemplate = 2002,
    kPrintTemplate = 2003,
    kCancelTemplate = 2004,
    kSignInTemplate = 2005,
    kOrderQueryTemplate = 2006,
};

// String `id` of the library's table (GBK); empty when there is none.
std::string HotelString(int id);

// Template `id` (one of HotelTemplate).
platform::DialogTemplate HotelDialogTemplate(uint32_t id);

// The library's name, the caption of the order dialogs' messages.
constexpr const char* kLibraryName = "HotelAid";

// Shows message `id` of the string table with an OK button under the caption of string 9.
void ShowHotelMessage(QWidget* owner, int id);

} // namespace hotelaid
