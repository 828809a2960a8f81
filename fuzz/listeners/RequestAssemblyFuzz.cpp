// Requests as a connection reads them, cut into chunks by the first byte: each taken request
// is whole bytes of the input in order, never past the cap, and the checks hold on it.
#include "terminal/web/listeners/PelvoraProxy.h"
#include "terminal/web/listeners/RequestAssembly.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t step = 1 + data[0] % 64;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    listeners::RequestAssembly assembly(2048);
    std::string taken;
    for (size_t at = 0; at < input.size(); at += step) {
        using State = listeners::RequestAssembly::State;
        State state = assembly.Feed(std::string_view(input).substr(at, step));
        while (state == State::kComplete) {
            std::string request = assembly.TakeRequest();
            if (request.empty() || request.size() > assembly.Cap())
                std::abort();
            taken += request;
            CPelvoraSocket::HandleRequest(request);
            const size_t before = request.size();
            if (listeners::AcceptTunnelRequest(request, "0123456789abcdef0123456789abcdef", 4000) && request.size() > before)
                std::abort();
            state = assembly.Check();
        }
        if (state != State::kWaiting)
            break;
    }
    if (input.compare(0, taken.size(), taken) != 0)
        std::abort();
    return 0;
}
