#pragma once
// The pieces of the sign-in that need no window: the ordered server list of a user record,
// the encryption choice for a host the token server names, the proxy record and the client
// information block the transport's connect takes, the texts of the status letters and the
// layout of a gateway redirect. No Qt.

#include "settings/SetupStore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace signin {

constexpr size_t kClientInfoSize = 100;
constexpr int kPlainPort = 350;
constexpr int kSecurePort = 443;
// The last retry that CanRetryServer still allows (seven retries in all).
constexpr int kMaxRetryCount = 6;

// The record's non-empty ServerName entries in order, an entry without a "." replaced by
// `defaultServer`; the entry at position ServerNo (counted in this list) moves to the front.
std::vector<std::string> BuildServerList(const MUL_KAVLO_INFO& record, const std::string& defaultServer);

// An address of the private ranges 10/8, 172.16/12 and 192.168/16 (dotted decimal); such a
// host is reached on 350 without encryption.
bool IsPrivateAddress(std::string_view host);

// The 780-byte proxy record for `terminal`'s UseProxy and `proxy`, zero-filled first.
void FillProxyRecord(uint8_t* record, const MUL_KAVLO_INFO& terminal, const PROXY_INFO& proxy);

// The 100-byte client information block: the password at byte 0, then the local address,
// version, system and language bytes from byte 16 (`redirect`: the redirect override is set).
void FillClientInfo(uint8_t* block, const std::string& password, const std::string& localAddress,
                    const std::string& versionText, int osCode, char languageDigit, bool redirect);

// The string of a status letter; 0 for "6" (link up); nullopt for a letter without one.
std::optional<uint32_t> StatusLetterString(char letter);
// Letters whose failure may be retried on the next server.
bool IsRetryLetter(char letter);

// A "20000" redirect to a token gateway, read from a type-4 text. nullopt when the text is
// shorter than its fixed part or the port is not five digits: it is then shown as a text.
struct GatewayRedirect {
    std::string host;
    int port = 0;
    char kept = 0;
    std::string user, password, message;
};
std::optional<GatewayRedirect> ParseGatewayRedirect(std::string_view text);

// The address in `text` from "http://" to the next blank, when it is a well-formed URL of a
// host; empty otherwise.
std::string FindShownAddress(std::string_view text);

} // namespace signin
