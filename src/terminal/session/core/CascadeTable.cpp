/*
 * Lays window corners out on a diagonal in one process-wide table, which answers (0, 0) for every
 * pair until Fill has run.
 */
#include "terminal/session/core/CascadeTable.h"

void CascadeTable::Fill(CascadePoint origin, int step)
{
    if (m_filled)
        return;
    m_filled = true;
    m_origin = origin;
    // With origin (10, 20) and step 30, session 2 window 1 lands at (100, 110).
    for (int s = 0; s < kSessions; ++s)
        for (int w = 0; w < kWindows; ++w)
            m_points[s][w] = {origin.x + (s + w) * step, origin.y + (s + w) * step};
}

CascadePoint CascadeTable::At(int session, int window) const
{
    if (session < 0 || session >= kSessions || window < 0 || window >= kWindows)
        return m_origin;
    return m_points[session][window];
}

CascadeTable& SessionCascade()
{
    static CascadeTable table;
    return table;
}

void ResetCascadeTable() { SessionCascade() = CascadeTable{}; }
