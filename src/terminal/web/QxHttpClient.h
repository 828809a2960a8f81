#pragma once
// CQXHttpClient: one exchange of the web-terminal service. It posts a node's form (UTF-8) to
// its endpoint, reads the reply, acts on the service's result code (sign in again on a lost
// session, redirect a sign-in that is already active, report a wrong password, drop a failed
// request), keeps the session cookie, stores the reply in the node and posts it to the main
// window. Each worker passes its own node, so exchanges of different workers run side by side
// without sharing a request. Any worker thread; Cancel from any thread.

#include "platform/HttpClient.h"

#include <memory>
#include <string>

class CQxWebService;
namespace colorscreen {
class CommandNode;
}

class CQXHttpClient {
public:
    static constexpr long kConnectTimeoutMs = 5000;
    static constexpr long kConnectBackoffMs = 1000;
    static constexpr int kConnectRetries = 2;
    // The receive time-out: no byte for this long ends the exchange.
    static constexpr long kReceiveTimeoutMs = 35000;
    static constexpr const char* kAgent = "QxHttpClient";

    explicit CQXHttpClient(CQxWebService& owner) : m_owner(owner) {}

    // One exchange of `node`, first in `queue`: 1 when it ended normally (a reply handed on,
    // or an HTTP status other than 200), 0 when a result code needed action, the URL was
    // empty or the transport failed. The exchange takes the node off its queue.
    int Execute(const std::string& url, const std::string& body, int queue,
                const std::shared_ptr<colorscreen::CommandNode>& node);

    // Ends every running exchange at once, and every later one until ResetCancel.
    void Cancel() const { m_client.Cancel(); }
    void ResetCancel() { m_client.ResetCancel(); }

    // The request's command with the values of "passWd" and "sign" (plain or percent-coded
    // names, quoted or not) replaced by "******".
    static std::string MaskSecrets(const std::string& command);

private:
    void ApplySessionOptions(platform::HttpClient& client) const;
    void ApplyProxy(platform::HttpClient& client) const;
    void LogCommand(const char* code, const colorscreen::CommandNode& node) const;

    CQxWebService& m_owner;
    platform::HttpClient m_client;  // holds the cancel flag every exchange shares
};
