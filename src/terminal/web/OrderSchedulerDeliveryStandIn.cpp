// TODO(K49): the order scheduler's delivery; until then it only keeps its page.
#include "terminal/web/OrderSchedulerDelivery.h"

namespace {
COrderSchedulerDelivery* g_instance = nullptr;
}

COrderSchedulerDelivery* COrderSchedulerDelivery::GetInstance()
{
    if (!g_instance)
        g_instance = new COrderSchedulerDelivery;
    return g_instance;
}

void ResetOrderSchedulerDeliveryForTests()
{
    delete g_instance;
    g_instance = nullptr;
}
