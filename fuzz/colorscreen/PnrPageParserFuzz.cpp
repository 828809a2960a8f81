// Any reply text through the PNR page parser as two pages in a row: the logical lines hold
// every byte of the text but the line ends, the lists stay two-character codes joined by "|",
// and a reply without a PNR changes neither list.
#include "terminal/colorscreen/core/PnrCollect.h"
#include "terminal/colorscreen/core/PnrPageParser.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace colorscreen;

void Check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

void CheckList(const std::string& list)
{
    Check(list.empty() || list.size() % 3 == 2);
    for (size_t pos = 2; pos < list.size(); pos += 3) {
        Check(list[pos] == '|');
    }
}

void CheckPage(PnrPageParser& parser, const std::string& text, bool emd)
{
    const PnrCollect before = ThePnrCollect();
    parser.SetText(text);
    const int result = parser.ParseForEmd(emd);
    Check(result == kPnrPageNoPnr || result == kPnrPageMore || result == kPnrPageComplete);

    std::string joined;
    for (const std::string& line : parser.Lines()) {
        Check(!line.empty() && line.find('\r') == std::string::npos);
        joined += line;
        parser.IsSegmentLine(line);
    }
    std::string withoutCr = text;
    std::erase(withoutCr, '\r');
    Check(joined == withoutCr);

    const PnrCollect& after = ThePnrCollect();
    CheckList(after.PnrCarrierList);
    CheckList(after.EmdCarrierList);
    if (result == kPnrPageNoPnr) {
        Check(after.PnrCarrierList == before.PnrCarrierList && after.EmdCarrierList == before.EmdCarrierList);
    }
    // Each parse adds to one list only.
    Check(emd ? after.PnrCarrierList == before.PnrCarrierList : after.EmdCarrierList == before.EmdCarrierList);
    const int differ = EmdCarriersDiffer();
    Check((differ == -1) == after.EmdCarrierList.empty() && differ <= 1);
    Check(GetFirstEmdCarrier().size() == (after.EmdCarrierList.empty() ? 0u : 2u));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ResetPnrCollectForTests();
    PnrPageParser parser;
    for (bool emd : {false, true}) {
        CheckPage(parser, text, emd);
        CheckPage(parser, text, emd);
    }
    return 0;
}
