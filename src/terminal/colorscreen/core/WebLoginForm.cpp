/*
 * Builds the body of the login request and reads the settings it needs from the main ini file.
 * BuildWebLoginForm takes the key text for the current server kind, encrypts the password with it,
 * and hashes password, hour stamp and key text into the sign. The server kind is shared atomic
 * state and has to be set before the form is built, or the configured host's key is used. Reading
 * a key text can also write to the ini file.
 */
#include "terminal/colorscreen/core/WebLoginForm.h"

#include "terminal/colorscreen/core/UrlCoding.h"
#include "terminal/colorscreen/core/WebClock.h"

#include "platform/DataProtection.h"
#include "platform/Profile.h"
#include "terminal/ciphers/MD5.h"
#include "terminal/ciphers/OpensslAES.h"
#include "terminal/common/MainIniFile.h"

#include <atomic>
#include <cstdio>
#include <ctime>

namespace colorscreen {

namespace {

constexpr char kSection[] = "QXHttpServer";
constexpr char kUrlKey[] = "Url";
constexpr char kDefaultHostKey[] = "DefaultKey";
constexpr char kConfiguredHostKey[] = "HostKey";
constexpr char kHttpScheme[] = "http://";
constexpr uint32_t kHostBufferSize = 1024;

std::atomic<int> g_serverKind{kServerKindUnknown};

// The start of the local hour of `now`, in milliseconds since 1970, as "%.0lf" writes it.
// The daylight-saving flag of the moment itself goes into the conversion back, so the hour
// that an autumn change repeats keeps a stamp of its own.
std::string HourStampText(int64_t now)
{
    // In UTC, 1700000000 is 800 seconds past the hour, so the text becomes "1699999200000".
    const std::time_t moment = static_cast<std::time_t>(now);
    std::tm local{};
    localtime_r(&moment, &local);
    local.tm_min = 0;
    local.tm_sec = 0;
    const std::time_t start = std::mktime(&local);
    char text[32];
    std::snprintf(text, sizeof text, "%.0lf", static_cast<double>(start) * 1000.0);
    return text;
}

} // namespace

void SetWebServerKind(int kind)
{
    g_serverKind.store(kind);
}

int GetWebServerKind()
{
    return g_serverKind.load();
}

void ResetWebServerKindForTests()
{
    SetWebServerKind(kServerKindUnknown);
}

std::string ReadWebLoginKeyText(int serverKind)
{
    const char* key = serverKind == kServerKindDefaultHost ? kDefaultHostKey : kConfiguredHostKey;
    const std::string ini = MainIniFilePath();
    const std::string stored = platform::ReadProfileString(kSection, key, "", ini);
    if (stored.empty()) {
        return {};
    }
    if (platform::IsProtectedText(stored)) {
        std::string plain;
        return platform::UnprotectText(stored, plain) ? plain : std::string();
    }
    // Written in the clear by hand: sealed in place, so the file no longer shows it.
    const std::string sealed = platform::ProtectText(stored);
    // If sealing fails the file stays as it was, and the caller still gets the text just read.
    if (!sealed.empty()) {
        platform::WritePrivateProfileString(kSection, key, sealed.c_str(), ini.c_str());
    }
    return stored;
}

void BuildWebLoginForm(std::string& out, const char* userName, const char* password, int cltType,
                       const char* locale)
{
    const std::string clear = password != nullptr ? password : "";
    const std::string keyText = ReadWebLoginKeyText(GetWebServerKind());
    const std::string passWd = OpensslAES(keyText).EncryptToBase64(clear);
    // The order password, hour stamp, key text is part of the sign; another order gives another
    // hash.
    const std::string sign = Md5HexString(clear + HourStampText(WebClockNow()) + keyText);
    // Base64 text may hold "+", "/" and "=". Sent uncoded, a "+" would be decoded as a blank and
    // the password could not be decrypted.
    out = "userName=" + UrlEncode(userName != nullptr ? userName : "") + "&passWd=" + UrlEncode(passWd) +
          "&cltType=" + UrlEncode(std::to_string(cltType)) + "&locale=" +
          UrlEncode(locale != nullptr ? locale : "") + "&sign=" + UrlEncode(sign);
}

std::string ReadWebServerHost()
{
    char buffer[kHostBufferSize] = {};
    platform::GetPrivateProfileString(kSection, kUrlKey, "", buffer, sizeof buffer, MainIniFilePath().c_str());
    std::string host = buffer;
    const std::string scheme = kHttpScheme;
    for (size_t at = host.find(scheme); at != std::string::npos; at = host.find(scheme, at)) {
        host.erase(at, scheme.size());
    }
    return host;
}

} // namespace colorscreen
