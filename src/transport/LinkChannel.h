#pragma once
// What the host link needs of its connection. The transport makes ProxyGate connections; the
// receive benchmark puts a stand-in in their place that feeds reads in-process. Events reach
// the link on the connection's I/O thread, one at a time; failed or closed comes last.

#include "outside/ProxyGate/ProxyGate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace airtunnel {

class LinkChannel {
public:
    virtual ~LinkChannel() = default;
    virtual void Open(const std::string& host, uint16_t port, const proxygate::ProxySettings& proxy, bool tls) = 0;
    virtual bool Send(std::string_view bytes) = 0;
    // Runs the task on the I/O thread, in order with the events.
    virtual bool Post(std::function<void()> task) = 0;
    // Flushes and shuts the connection; the closed event follows on the I/O thread.
    virtual void Close() = 0;
};

using ChannelFactory = std::function<std::shared_ptr<LinkChannel>(proxygate::Events events)>;

// Replaces how the link makes its connections; an empty factory goes back to ProxyGate. Not
// exported from libAirTunnel.so: only programs linking the transport's objects reach it.
void SetChannelFactory(ChannelFactory factory);

} // namespace airtunnel
