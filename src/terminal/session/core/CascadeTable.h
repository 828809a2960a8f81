#pragma once
// Where the session windows of a cascade stand: one top-left corner per (session, window)
// pair, filled once from the first session frame. UI thread only; no Qt.

#include <array>

struct CascadePoint {
    int x = 0;
    int y = 0;
    bool operator==(const CascadePoint&) const = default;
};

class CascadeTable {
public:
    static constexpr int kSessions = 32;
    static constexpr int kWindows = 4;

    // Fills every slot once: (s, w) = origin + ((s + w) * step, (s + w) * step), step being
    // the title-bar height plus the frame width. Later calls change nothing.
    void Fill(CascadePoint origin, int step);
    bool IsFilled() const { return m_filled; }
    // The corner of (session, window); the origin for pairs outside the table.
    CascadePoint At(int session, int window) const;

private:
    bool m_filled = false;
    CascadePoint m_origin{};
    std::array<std::array<CascadePoint, kWindows>, kSessions> m_points{};
};

// The table of this process; ResetCascadeTable empties it.
CascadeTable& SessionCascade();
void ResetCascadeTable();
