#pragma once
// The login request of the web-terminal service: a form body whose password travels
// AES-encrypted and whose sign is the MD5 of the password, the current hour and the key
// text shared with the service; and the service host configured in "Kavlo3.ini".
// The key texts are settings of the installation, [QXHttpServer] "DefaultKey" (the default
// service host) and "HostKey" (the configured host) of "Kavlo3.ini", stored sealed for the
// user (platform/DataProtection.h); a value written there in the clear is sealed in place
// when first read. Key texts are never logged. Safe from any thread.

#include <cstdint>
#include <string>

namespace colorscreen {

// Which host the signed-in session's service runs on, as the service's host check found.
enum WebServerKind : int {
    kServerKindUnknown = -1,       // neither, or no check made yet
    kServerKindConfiguredHost = 0, // the host of [QXHttpServer] "Url"
    kServerKindDefaultHost = 1,
};

// Set by the web-terminal service's host check; kServerKindUnknown until then.
void SetWebServerKind(int kind);
int GetWebServerKind();

// What every caller passes as client type and locale.
constexpr int kWebLoginClientType = 1;
constexpr char kWebLoginLocale[] = "en_US";

// out = "userName=..&passWd=..&cltType=..&locale=..&sign=..", each value URL-coded.
// passWd is the password encrypted with the key text of the current server kind (kind 1
// the default-host key, any other the configured-host key); empty when that key is
// missing or refused. The sign takes the start of the current local hour in milliseconds
// since 1970 (WebClockNow) and is not sent: the service forms the same from its clock.
void BuildWebLoginForm(std::string& out, const char* userName, const char* password, int cltType,
                       const char* locale);

// The key text of a server kind, opened from its sealed setting; empty when missing or
// when it cannot be opened (sealed by another user).
std::string ReadWebLoginKeyText(int serverKind);

// [QXHttpServer] "Url" of "Kavlo3.ini" (at most 1023 bytes) with every "http://" (case
// counts) removed; empty when the file, section or key is missing.
std::string ReadWebServerHost();

// Forgets the server kind (tests run many cases in one process).
void ResetWebServerKindForTests();

} // namespace colorscreen
