// TODO(K49): the multi-leg query page and its delivery; until then each opening is counted.
#include "terminal/web/MultiLegsQueryDelivery.h"

namespace {
CMultiLegsQueryDelivery* g_instance = nullptr;
}

CMultiLegsQueryDelivery* CMultiLegsQueryDelivery::GetInstance()
{
    if (!g_instance) {
        g_instance = new CMultiLegsQueryDelivery;
    }
    return g_instance;
}

void CMultiLegsQueryDelivery::OpenPage() { ++m_openedPages; }

void ResetMultiLegsQueryDeliveryForTests()
{
    delete g_instance;
    g_instance = nullptr;
}
