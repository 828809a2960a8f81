#include "terminal/session/SessionHooks.h"

namespace {
SessionHooks g_inert;
SessionHooks* g_hooks = &g_inert;
} // namespace

SessionHooks& TheSessionHooks() { return *g_hooks; }

void SetSessionHooks(SessionHooks* hooks) { g_hooks = hooks ? hooks : &g_inert; }
