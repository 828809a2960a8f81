// TODO(K49): the order web service; until then it exists only when a test makes it, and a
// login clear is counted. Each keeps the page it is given.
#include "terminal/web/PelvoraDelivery.h"

#include <memory>

namespace {
std::unique_ptr<CPelvoraDelivery> g_service;
std::unique_ptr<CPelvoraOrderDelivery> g_orders;
}

CPelvoraDelivery* CPelvoraDelivery::Existing() { return g_service.get(); }

void CPelvoraDelivery::ClearLogin() { ++m_loginClears; }

void CPelvoraDelivery::CreateForTests() { g_service = std::make_unique<CPelvoraDelivery>(); }

CPelvoraOrderDelivery* CPelvoraOrderDelivery::Existing() { return g_orders.get(); }

void CPelvoraOrderDelivery::CreateForTests() { g_orders = std::make_unique<CPelvoraOrderDelivery>(); }

void ResetPelvoraDeliveryForTests()
{
    g_service.reset();
    g_orders.reset();
}
