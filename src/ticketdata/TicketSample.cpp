#include "ticketdata/TicketSample.h"

#include "platform/Text.h"

#include <cstring>

namespace ticketdata {

namespace {

void PutInt(std::string& out, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
    }
}

int32_t GetInt(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

} // namespace

std::string Brimquell_Ticket_Sample::Serialize() const
{
    std::string out;
    out.reserve(kSampleBytes);
    PutInt(out, nReserved);
    PutInt(out, nClientSlot);
    PutInt(out, nJob);
    PutInt(out, nKind);
    PutInt(out, nPassengerNo);
    out.append(szTicketNo, kTicketNoSize);
    out.append(szPnrNo, kPnrNoSize);
    out.append(szAirline, kAirlineSize);
    out.append(grid, kGridSize);
    return out;
}

bool Brimquell_Ticket_Sample::Serialize(std::span<const uint8_t> bytes)
{
    if (bytes.size() < kSampleBytes) {
        return false;
    }
    const uint8_t* p = bytes.data();
    nReserved = GetInt(p);
    nClientSlot = GetInt(p + 4);
    nJob = GetInt(p + 8);
    nKind = GetInt(p + 12);
    nPassengerNo = GetInt(p + 16);
    p += 20;
    std::memcpy(szTicketNo, p, kTicketNoSize);
    p += kTicketNoSize;
    std::memcpy(szPnrNo, p, kPnrNoSize);
    p += kPnrNoSize;
    std::memcpy(szAirline, p, kAirlineSize);
    p += kAirlineSize;
    std::memcpy(grid, p, kGridSize);
    return true;
}

bool Brimquell_Ticket_Sample::Serialize(std::string_view bytes)
{
    return Serialize(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

void SetSampleText(char* field, size_t size, std::string_view text)
{
    std::memset(field, 0, size);
    if (size == 0) {
        return;
    }
    // Walk whole characters so the cut never leaves half of a double-byte one.
    size_t length = 0;
    while (length < text.size()) {
        const auto c = static_cast<unsigned char>(text[length]);
        const size_t step = platform::IsGbkLeadByte(c) && length + 1 < text.size() &&
                                    platform::IsGbkTrailByte(static_cast<unsigned char>(text[length + 1]))
                                ? 2
                                : 1;
        if (length + step > size - 1) {
            break;
        }
        length += step;
    }
    std::memcpy(field, text.data(), length);
}

} // namespace ticketdata
