// Tunnel frames from the host: whatever arrives, what is read lies inside the frame, and a
// reply built again from what was read reads back the same.
#include "terminal/web/listeners/TunnelFrame.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const listeners::TunnelFrameContent content = listeners::ReadTunnelFrame(data, size);
    if (content.data.size() > size)
        std::abort();
    if (content.kind == listeners::TunnelFrameContent::kReply) {
        const std::string again = listeners::BuildTunnelFrame(content.socketId, content.data);
        const auto back = listeners::ReadTunnelFrame(reinterpret_cast<const uint8_t*>(again.data()), again.size());
        if (back.kind != content.kind || back.socketId != content.socketId || back.data != content.data)
            std::abort();
    }
    return 0;
}
