// Feeds host-link bytes in pieces whose sizes come from the input itself, then checks that
// every packet handed out lies inside its own length and that the parsers stay in bounds.
#include "transport/MatipCodec.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    size_t step = 1 + data[0] % 17;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    matip::Reassembler reassembler;
    size_t delivered = 0;
    auto sink = [&](const matip::Packet& packet) {
        size_t length = (static_cast<uint8_t>(packet.bytes[2]) << 8) | static_cast<uint8_t>(packet.bytes[3]);
        if (packet.bytes.size() != length || packet.body.size() + matip::kHeaderSize != length) {
            std::abort();
        }
        delivered += length;
        (void)matip::ParseData(packet);
        (void)matip::ParseSessionOpen(packet);
        (void)matip::ParseOpenConfirm(packet);
        if (packet.command == matip::kCommandData) {
            std::string block = matip::HostDataBlock(packet);
            // Made in place it is the same block, and the packet's body is left as it was.
            std::string body(packet.body);
            if (block.size() != length - 1 || matip::HostBlockInPlace(packet, matip::kHostData) != block ||
                packet.body != body) {
                std::abort();
            }
        }
    };
    while (!rest.empty()) {
        std::string_view piece = rest.substr(0, step);
        rest.remove_prefix(piece.size());
        if (reassembler.Feed(piece, sink) == matip::Reassembler::Result::Malformed) {
            break;
        }
    }
    if (!reassembler.Broken() && delivered + reassembler.Pending() != size - 1) {
        std::abort();
    }
    return 0;
}
