/*
 * Keeps the layers as a linked list running from g_top down through m_below; g_inert answers when
 * it is empty.
 */
#include "terminal/session/SessionHooks.h"

namespace {
SessionHooks g_inert;
SessionHooks* g_top = nullptr;
} // namespace

SessionHooks& TheSessionHooks() { return g_top ? *g_top : g_inert; }

void InstallSessionHooks(SessionHooks* hooks)
{
    if (!hooks)
        return;
    // Unlinking first moves an already installed layer to the top instead of linking it into a
    // cycle.
    RemoveSessionHooks(hooks);
    hooks->m_below = g_top;
    g_top = hooks;
}

void RemoveSessionHooks(SessionHooks* hooks)
{
    for (SessionHooks** link = &g_top; *link; link = &(*link)->m_below) {
        if (*link == hooks) {
            *link = hooks->m_below;
            hooks->m_below = nullptr;
            return;
        }
    }
}
