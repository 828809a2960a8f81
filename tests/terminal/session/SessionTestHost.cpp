/*
 * Opens documents against a prepared slot table, copies what they transmit, and turns blocks and
 * screens into strings that tests can compare. A test usually calls Open, feeds the document typed
 * text or a block made by Reply, then looks at the recorded frames or at Rows. The transmit area
 * is shared by the documents of a host, so a frame is copied out at the moment it is queued.
 */
#include "SessionTestHost.h"

#include "support/TestSupport.h"

#include <cstring>

namespace sessiontest {

TestHost::TestHost() : m_transmit(std::make_unique<inputengine::TransmitFrame>())
{
    // A zeroed area has length 0, which QueueOutgoingMessage takes as nothing to send.
    std::memset(m_transmit.get(), 0, sizeof *m_transmit);
}

void TestHost::QueueOutgoingMessage()
{
    const auto& t = *m_transmit;
    if (t.length == 0)
        return;
    // The copy goes by length, so zero bytes inside a frame survive and later use of the area
    // leaves recorded frames unchanged.
    frames.push_back({t.address1, t.address2,
                      std::string(reinterpret_cast<const char*>(t.frame), t.length)});
}

std::unique_ptr<CKavloDoc> TestHost::Open(int index, uint16_t rid, uint16_t sid, uint16_t kept1,
                                          int position)
{
    SessionSlot slot;
    slot.kind = 0;
    slot.kept1 = kept1;
    slot.rid = rid;
    slot.sid = sid;
    slot.used = 1;
    m_slots.Slot(index) = slot;
    // The document gets just the host and a position, so the slot data must be in the table before
    // it is constructed.
    m_slots.SetSlotBeingOpened(index, slot);
    auto doc = std::make_unique<CKavloDoc>(*this, position);
    doc->OnNewDocument();
    return doc;
}

void RecordingHooks::CPReceive(CKavloDoc&, uint16_t a, uint16_t b, uint16_t rid, uint16_t sid,
                               uint16_t did, const std::string& text)
{
    char line[96];
    std::snprintf(line, sizeof line, "receive A=%u B=%u RID=%x SID=%x DID=%x", a, b, rid, sid, did);
    events.push_back(line);
    lastReceiveText = text;
}

RcvData Reply(const std::string& text, uint16_t did)
{
    RcvData block;
    block.data = "\x02" + text + "\x03";
    // The length counts both marks: "HI" gives 4. The RID and SID below equal the defaults of
    // Open, so the block fits a document opened without arguments.
    block.length = static_cast<uint32_t>(block.data.size());
    block.rid = 0x21;
    block.sid = 0x05;
    block.did = did;
    return block;
}

std::string Rows(const CKavloDoc& doc)
{
    const auto& cells = doc.CurrentSet().text.cells;
    // Stays -1 on a blank screen, and the result is then an empty string.
    int last = -1;
    for (int row = 0; row < inputengine::kRows; ++row)
        for (int col = 0; col < inputengine::kColumns; ++col)
            if (cells[row * 80 + col] != ' ')
                last = row;
    std::string out;
    for (int row = 0; row <= last; ++row) {
        std::string line(cells + row * 80, 80);
        // On a blank row the search returns npos, and npos + 1 wraps to 0, so the whole line is
        // erased and just "NN|" remains.
        line.erase(line.find_last_not_of(' ') + 1);
        for (size_t i = 0; i < line.size(); ++i)
            if (line[i] == '\x10')
                line.replace(i, 1, "<SOE>");
        char head[16];
        std::snprintf(head, sizeof head, "%02d|", row);
        out += head + line + "\n";
    }
    return out;
}

std::string FrameHex(const QueuedFrame& frame) { return testsupport::ToHex(frame.frame); }

} // namespace sessiontest
