// TODO(K49): the order web service; until then it exists only when a test makes it, and a
// login clear is counted.
#include "terminal/web/PelvoraDelivery.h"

#include <memory>

namespace {
std::unique_ptr<CPelvoraDelivery> g_service;
}

CPelvoraDelivery* CPelvoraDelivery::Existing() { return g_service.get(); }

void CPelvoraDelivery::ClearLogin() { ++m_loginClears; }

void CPelvoraDelivery::CreateForTests() { g_service = std::make_unique<CPelvoraDelivery>(); }

void ResetPelvoraDeliveryForTests() { g_service.reset(); }
