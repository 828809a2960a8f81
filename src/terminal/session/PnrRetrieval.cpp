#include "terminal/session/PnrRetrieval.h"

namespace colorscreen {

PnrCollect& ThePnrCollect()
{
    static PnrCollect collect;
    return collect;
}

void ResetPnrCollectForTests() { ThePnrCollect() = PnrCollect{}; }

int PnrPageParser::Parse()
{
    if (m_text.find("NO PNR") != std::string::npos)
        return kPnrPageNoPnr;
    // A page that goes on ends with "+" on its last written line.
    size_t end = m_text.find_last_not_of(" \r\n");
    return end != std::string::npos && m_text[end] == '+' ? kPnrPageMore : kPnrPageComplete;
}

} // namespace colorscreen
