#pragma once
// The domestic-itinerary checker "InlandRecord": does every segment of a PNR XML start and
// end at a city of "domestic-city.txt" in the program folder? The print console asks it by
// CLSID for jobs that may go on either stock. Objects are made by the module's factory
// (platform::CreateComponent); each keeps its own city set, used from its creator's thread.

#include "platform/Component.h"

#include <cstdint>
#include <string_view>

namespace inlandrecord {

constexpr std::string_view kProgId = "InlandRecord.DomesticChecker";
constexpr std::string_view kVersionedProgId = "InlandRecord.DomesticChecker.1";
constexpr std::string_view kClsid = "{8997276B-1925-4018-8C57-AA3270635318}";
constexpr std::string_view kModule = "InlandRecord";
constexpr std::string_view kFactory = "CreateDomesticChecker";
constexpr std::string_view kCityFileName = "domestic-city.txt";

class IDomesticChecker : public platform::IComponent {
public:
    // pnr: PNR XML (GBK). *domestic: 1 when every segment's origin and destination is a
    // city of the file (also for XML without segments), else 0. S_OK; E_FAIL for text that
    // is not XML (*domestic 0); E_POINTER without `domestic`.
    virtual platform::HRESULT IsInlandRecord(std::string_view pnr, int32_t* domestic) = 0;
};

// Enters both ProgIDs and the CLSID, so the checker is created by any of them.
inline bool RegisterInlandRecord()
{
    return platform::RegisterComponentNames({kProgId, kVersionedProgId, kClsid}, kModule, kFactory);
}

} // namespace inlandrecord
