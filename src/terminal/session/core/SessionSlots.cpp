/*
 * Unpacks host session entries into slots and keeps at most one table slot marked active.
 */
#include "terminal/session/core/SessionSlots.h"

SessionSlot SlotFromEntry(const uint8_t entry[5])
{
    SessionSlot slot;
    slot.kind = entry[0];
    slot.kept1 = entry[1];
    slot.kept2 = entry[2];
    slot.rid = entry[3];
    // A fifth byte of 0x85 gives sid 5 and flag 1.
    slot.sid = entry[4] & 0x7F;
    slot.flag = (entry[4] & 0x80) ? 1 : 0;
    return slot;
}

LinkAddress AddressOfSlot(const SessionSlot& slot) { return {slot.kind, slot.kept1}; }

void SessionSlotTable::SetActiveSession(int session)
{
    if (session == m_active)
        return;
    m_active = session;
    // Clearing every slot first also covers numbers outside the table, which then leave none
    // marked.
    for (SessionSlot& slot : m_slots)
        slot.active = 0;
    if (session >= 0 && session < kSlotCount)
        m_slots[static_cast<size_t>(session)].active = 1;
}
