// A ticket sample received from a client: any payload either loads all 4,130 bytes or is
// refused, and a loaded sample stores the same bytes again.
#include "ticketdata/TicketSample.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ticketdata::Brimquell_Ticket_Sample sample;
    const bool loaded = sample.Serialize(std::span<const uint8_t>(data, size));
    if (loaded != (size >= ticketdata::kSampleBytes)) {
        std::abort();
    }
    if (loaded && std::memcmp(sample.Serialize().data(), data, ticketdata::kSampleBytes) != 0) {
        std::abort();
    }
    return 0;
}
