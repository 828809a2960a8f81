#pragma once
// The PNR collection state and page parser the document's retrieval step reads. Their real
// home is the reply-parser library; until it lands these small stand-ins carry the same
// names. TODO(K23): include terminal/colorscreen/core/PnrCollect.h and PnrPageParser.h.

#include <string>

namespace colorscreen {

enum PnrCollectStateValue : int {
    kPnrCollectIdle = -2,
    kPnrCollectNoPnr = -1,
    kPnrCollectCollecting = 0,
    kPnrCollectComplete = 1,
};

struct PnrCollect {
    std::string PnrCarrierList;
    std::string EmdCarrierList;
    int PnrCollectState = kPnrCollectIdle;
    bool PnrCollectFirstPagePending = false;
};

PnrCollect& ThePnrCollect();
void ResetPnrCollectForTests();

enum PnrPageResult : int {
    kPnrPageNoPnr = -1,
    kPnrPageMore = 0,
    kPnrPageComplete = 1,
};

// TODO(K23): the real parser; this one tells only "NO PNR", a "+" page end and the rest.
class PnrPageParser {
public:
    void SetText(std::string text) { m_text = std::move(text); }
    int Parse();

private:
    std::string m_text;
};

} // namespace colorscreen
