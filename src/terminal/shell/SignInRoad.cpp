#include "SignInRoad.h"

#include "transport/AirTunnel.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <map>

namespace signin {

namespace {

std::string FieldText(const char* field, size_t capacity) { return std::string(field, strnlen(field, capacity)); }

void PutInt32(uint8_t* at, int32_t value) { std::memcpy(at, &value, sizeof value); }

void PutText(uint8_t* at, const char* field, size_t capacity, size_t room)
{
    const std::string text = FieldText(field, capacity);
    std::memcpy(at, text.data(), std::min(text.size(), room));
}

// Four dotted-decimal parts, each 0-255; nullopt otherwise.
std::optional<std::array<int, 4>> ParseAddress(std::string_view host)
{
    std::array<int, 4> parts{};
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (at >= host.size() || host[at] != '.')
                return std::nullopt;
            ++at;
        }
        size_t digits = 0;
        int value = 0;
        while (at < host.size() && std::isdigit(static_cast<unsigned char>(host[at])) && digits < 4) {
            value = value * 10 + (host[at] - '0');
            ++at, ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return std::nullopt;
        parts[i] = value;
    }
    if (at != host.size())
        return std::nullopt;
    return parts;
}

} // namespace

std::vector<std::string> BuildServerList(const MUL_KAVLO_INFO& record, const std::string& defaultServer)
{
    std::vector<std::string> list;
    for (const auto& entry : record.ServerName) {
        std::string name = FieldText(entry, sizeof entry);
        if (name.empty())
            continue;
        list.push_back(name.find('.') == std::string::npos ? defaultServer : name);
    }
    if (record.ServerNo > 0 && static_cast<size_t>(record.ServerNo) < list.size()) {
        std::string chosen = list[static_cast<size_t>(record.ServerNo)];
        list.erase(list.begin() + record.ServerNo);
        list.insert(list.begin(), chosen);
    }
    return list;
}

bool IsPrivateAddress(std::string_view host)
{
    const auto parts = ParseAddress(host);
    if (!parts)
        return false;
    const auto& p = *parts;
    return p[0] == 10 || (p[0] == 172 && p[1] >= 16 && p[1] <= 31) || (p[0] == 192 && p[1] == 168);
}

void FillProxyRecord(uint8_t* record, const MUL_KAVLO_INFO& terminal, const PROXY_INFO& proxy)
{
    std::memset(record, 0, airtunnel::kProxyRecordSize);
    PutText(record + airtunnel::kProxyHostOffset, proxy.ProxyName, sizeof proxy.ProxyName, 255);
    PutInt32(record + airtunnel::kProxyPortOffset, proxy.Type == 1 ? proxy.ServerPort[1] : proxy.ServerPort[0]);
    PutText(record + airtunnel::kProxyUserOffset, proxy.UserName, sizeof proxy.UserName, 255);
    PutText(record + airtunnel::kProxyPasswordOffset, proxy.Password, sizeof proxy.Password, 255);
    int32_t kind = 0;
    if (terminal.UseProxy != 0)
        kind = proxy.Type == 1 ? 4 : 3;
    PutInt32(record + airtunnel::kProxyKindOffset, kind);
    PutInt32(record + airtunnel::kProxyAuthOffset, proxy.NeedCerti);
}

void FillClientInfo(uint8_t* block, const std::string& password, const std::string& localAddress,
                    const std::string& versionText, int osCode, char languageDigit, bool redirect)
{
    std::memset(block, 0, kClientInfoSize);
    // Bytes 0-15: a zero-terminated text.
    std::memcpy(block, password.data(), std::min<size_t>(password.size(), 15));
    std::memset(block + 16, ' ', 15);
    std::memcpy(block + 16, localAddress.data(), std::min<size_t>(localAddress.size(), 15));
    std::string version = versionText.substr(0, versionText.find('('));
    version.erase(std::remove(version.begin(), version.end(), '.'), version.end());
    version.resize(std::min<size_t>(version.size(), 4));
    std::memcpy(block + 31, version.data(), version.size());
    block[35] = static_cast<uint8_t>('0' + osCode);
    block[36] = static_cast<uint8_t>(languageDigit);
    block[37] = '0';
    if (redirect) {
        std::memcpy(block + 39, "01", 2);
        std::memcpy(block + 41, version.data(), version.size());
    } else {
        std::memcpy(block + 39, "000000", 6);
    }
}

std::optional<uint32_t> StatusLetterString(char letter)
{
    static const std::map<char, uint32_t> strings = {
        {'6', 0},     {'7', 104},   {'8', 105},   {'9', 106},   {':', 41494}, {';', 107},   {'<', 108},
        {'=', 109},   {'>', 110},   {'?', 111},   {'@', 112},   {'A', 41495}, {'H', 41487}, {'I', 41486},
        {'J', 41488}, {'K', 41489}, {'L', 41490}, {'M', 59150}, {'N', 59154}, {'O', 59153}, {'Q', 59155},
        {'R', 59152}, {'S', 59150}, {'a', 113},   {'b', 114},   {'c', 115},   {'d', 116},   {'e', 117},
    };
    const auto it = strings.find(letter);
    if (it == strings.end())
        return std::nullopt;
    return it->second;
}

bool IsRetryLetter(char letter) { return letter == ';' || letter == '@' || letter == 'K'; }

std::optional<GatewayRedirect> ParseGatewayRedirect(std::string_view text)
{
    constexpr size_t kFixedPart = 58;
    if (text.size() < kFixedPart || text.substr(0, 5) != "20000")
        return std::nullopt;
    const std::string_view port = text.substr(20, 5);
    if (!std::all_of(port.begin(), port.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    GatewayRedirect out;
    out.host = FieldText(text.data() + 5, 15);
    while (!out.host.empty() && out.host.back() == ' ')
        out.host.pop_back();
    out.port = std::stoi(std::string(port));
    out.kept = text[25];
    out.user = FieldText(text.data() + 26, 16);
    out.password = FieldText(text.data() + 42, 16);
    out.message = FieldText(text.data() + kFixedPart, text.size() - kFixedPart);
    return out;
}

std::string FindShownAddress(std::string_view text)
{
    const size_t at = text.find("http://");
    if (at == std::string_view::npos)
        return {};
    std::string_view address = text.substr(at);
    address = address.substr(0, address.find(' '));
    // scheme, a host of letters, digits, dots and hyphens, an optional port, then a path of
    // printable ASCII only.
    size_t i = 7;
    const size_t hostStart = i;
    while (i < address.size() && (std::isalnum(static_cast<unsigned char>(address[i])) || address[i] == '.' ||
                                  address[i] == '-'))
        ++i;
    if (i == hostStart || address[hostStart] == '.' || address[hostStart] == '-')
        return {};
    if (i < address.size() && address[i] == ':') {
        const size_t portStart = ++i;
        while (i < address.size() && std::isdigit(static_cast<unsigned char>(address[i])))
            ++i;
        if (i == portStart || i - portStart > 5 || std::stoi(std::string(address.substr(portStart, i - portStart))) > 65535)
            return {};
    }
    if (i < address.size() && address[i] != '/' && address[i] != '?' && address[i] != '#')
        return {};
    for (; i < address.size(); ++i) {
        const auto c = static_cast<unsigned char>(address[i]);
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\')
            return {};
    }
    return std::string(address);
}

} // namespace signin
