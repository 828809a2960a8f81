#pragma once
// One printed ticket, ready for the printer: a character grid plus the job, kind, passenger,
// ticket number, PNR and airline it belongs to. Its stored form is exactly 4,130 bytes (the
// payload of network message kind 3), read and written field by field, little-endian, with no
// class name, version or header. No Qt; a plain value.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ticketdata {

constexpr size_t kTicketNoSize = 50;
constexpr size_t kPnrNoSize = 50;
constexpr size_t kAirlineSize = 10;
constexpr size_t kGridSize = 4000;
constexpr size_t kSampleBytes = 5 * 4 + kTicketNoSize + kPnrNoSize + kAirlineSize + kGridSize;
static_assert(kSampleBytes == 4130);

// nJob of the sample that closes one passenger's samples in a ticket queue.
constexpr int kEndOfPassengerJob = -1;

struct Brimquell_Ticket_Sample {
    int32_t nReserved = 0;
    int32_t nClientSlot = -1;
    int32_t nJob = 0;
    int32_t nKind = 0;
    int32_t nPassengerNo = 0;
    char szTicketNo[kTicketNoSize] = {};
    char szPnrNo[kPnrNoSize] = {};
    char szAirline[kAirlineSize] = {};
    char grid[kGridSize] = {};
    // Not stored: on the network print server, the serial of the desk in nClientSlot when the
    // work came, so a result never goes to a later desk in that slot (0 elsewhere).
    uint32_t nClientSerial = 0;

    // Stores the 4,130 bytes.
    std::string Serialize() const;
    // Loads from the first 4,130 bytes; false (and the sample unchanged) when fewer are given.
    bool Serialize(std::span<const uint8_t> bytes);
    bool Serialize(std::string_view bytes);

    bool operator==(const Brimquell_Ticket_Sample&) const = default;
};

// Copies `text` into a NUL-ended field of `size` bytes, cut at a GBK character boundary so
// that at most size-1 bytes of text remain; the rest of the field is zeroed.
void SetSampleText(char* field, size_t size, std::string_view text);

} // namespace ticketdata
