#pragma once
// The host's session table as the application keeps it: 32 slots, the active one, and the
// slot the next new session document takes its values from. UI thread only; no Qt.

#include <array>
#include <cstddef>
#include <cstdint>

struct SessionSlot {
    int32_t flag = 0;      // bit 7 of the entry's fifth byte
    uint16_t kind = 0;     // 0 terminal session, 31 and 41 special sessions
    uint16_t kept1 = 0;    // the entry's second and third bytes, stored unchanged
    uint16_t kept2 = 0;
    uint16_t rid = 0;
    uint16_t sid = 0;      // the fifth byte without bit 7
    int32_t used = 0;      // filled from the host's list
    int32_t active = 0;    // the one active slot
};

// The slot of a five-byte host session entry (kind, two kept bytes, RID, flag + SID).
SessionSlot SlotFromEntry(const uint8_t entry[5]);

// The two link address words a session's frames carry: the slot's kind (0, the terminal
// kind, marks a frame that may be encrypted) and its first kept byte.
struct LinkAddress {
    uint16_t word1 = 0;
    uint16_t word2 = 0;
};
LinkAddress AddressOfSlot(const SessionSlot& slot);

class SessionSlotTable {
public:
    static constexpr int kSlotCount = 32;
    static constexpr int kNoSession = 100;

    // Stores the number and marks only its slot active; the same number again changes
    // nothing. A number outside 0-31 is stored with no slot active.
    void SetActiveSession(int session);
    int ActiveSession() const { return m_active; }

    SessionSlot& Slot(int index) { return m_slots.at(static_cast<size_t>(index)); }
    const SessionSlot& Slot(int index) const { return m_slots.at(static_cast<size_t>(index)); }

    // The slot the next session document reads when it initialises, and its index.
    void SetSlotBeingOpened(int index, const SessionSlot& slot)
    {
        m_openingIndex = index;
        m_opening = slot;
    }
    int SlotBeingOpenedIndex() const { return m_openingIndex; }
    const SessionSlot& SlotBeingOpened() const { return m_opening; }

private:
    std::array<SessionSlot, kSlotCount> m_slots{};
    int m_active = kNoSession;
    int m_openingIndex = 0;
    SessionSlot m_opening{};
};
