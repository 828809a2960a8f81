#include "platform/Text.h"

#include <cerrno>
#include <iconv.h>
#include <mutex>
#include <vector>

namespace platform {
namespace {

constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD"; // U+FFFD

// iconv descriptors are not thread-safe; each thread keeps its own pair.
struct Converter {
    iconv_t handle;
    Converter(const char* to, const char* from) : handle(iconv_open(to, from)) {}
    ~Converter()
    {
        if (handle != reinterpret_cast<iconv_t>(-1)) {
            iconv_close(handle);
        }
    }
    bool Ok() const { return handle != reinterpret_cast<iconv_t>(-1); }
    void Reset() { iconv(handle, nullptr, nullptr, nullptr, nullptr); }
};

Converter& GbkDecoder()
{
    thread_local Converter c("UTF-8", "GBK");
    return c;
}

Converter& GbkEncoder()
{
    thread_local Converter c("GBK", "UTF-8");
    return c;
}

Converter& Utf16Encoder()
{
    thread_local Converter c("UTF-16LE", "UTF-8");
    return c;
}

// Converts as much as iconv takes; on a byte it refuses, calls onBad(position) which
// appends a substitute and returns how many input bytes to skip.
template <typename OnBad>
std::string Convert(Converter& conv, std::string_view in, OnBad onBad)
{
    std::string out;
    if (!conv.Ok()) {
        return out;
    }
    conv.Reset();
    out.reserve(in.size() * 2 + 8);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buffer[4096];
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        size_t r = iconv(conv.handle, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                continue;
            }
            // EILSEQ or EINVAL (incomplete at the end): substitute and go on.
            size_t skip = onBad(out, std::string_view(src, srcLeft));
            src += skip;
            srcLeft -= skip;
            conv.Reset();
        }
    }
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    iconv(conv.handle, nullptr, nullptr, &dst, &dstLeft);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    return out;
}

size_t Utf8SequenceLength(std::string_view rest)
{
    auto c = static_cast<unsigned char>(rest[0]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (n > rest.size()) {
        return 1;
    }
    for (size_t i = 1; i < n; ++i) {
        if ((static_cast<unsigned char>(rest[i]) & 0xC0) != 0x80) {
            return 1;
        }
    }
    return n;
}

} // namespace

std::string GbkToUtf8(std::string_view gbk)
{
    return Convert(GbkDecoder(), gbk, [](std::string& out, std::string_view) {
        out += kReplacementUtf8;
        return size_t{1};
    });
}

std::string Utf8ToGbk(std::string_view utf8, char replacement)
{
    return Convert(GbkEncoder(), utf8, [replacement](std::string& out, std::string_view rest) {
        out.push_back(replacement);
        // A whole character GBK lacks counts once.
        return Utf8SequenceLength(rest);
    });
}

std::u16string GbkToUtf16(std::string_view gbk)
{
    std::string utf8 = GbkToUtf8(gbk);
    std::string bytes = Convert(Utf16Encoder(), utf8, [](std::string& out, std::string_view) {
        out += std::string("\xFD\xFF", 2);
        return size_t{1};
    });
    std::u16string result(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < result.size(); ++i) {
        result[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                          (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    return result;
}

bool IsValidGbk(std::string_view gbk)
{
    bool valid = true;
    Convert(GbkDecoder(), gbk, [&valid](std::string&, std::string_view) {
        valid = false;
        return size_t{1};
    });
    return valid;
}

std::string GbkPrefix(std::string_view gbk, size_t maxBytes)
{
    size_t end = 0;
    while (end < gbk.size()) {
        const size_t step = end + 1 < gbk.size() && IsGbkLeadByte(static_cast<unsigned char>(gbk[end])) &&
                                    IsGbkTrailByte(static_cast<unsigned char>(gbk[end + 1]))
                                ? 2
                                : 1;
        if (end + step > maxBytes) {
            break;
        }
        end += step;
    }
    return std::string(gbk.substr(0, end));
}

} // namespace platform

namespace platform {

void UpperAsciiLetters(std::string& gbk, size_t from)
{
    for (size_t i = 0; i < gbk.size(); ++i) {
        const auto c = static_cast<unsigned char>(gbk[i]);
        if (IsGbkLeadByte(c) && i + 1 < gbk.size()) {
            ++i;
        } else if (i >= from && c >= 'a' && c <= 'z') {
            gbk[i] = static_cast<char>(c - 'a' + 'A');
        }
    }
}

} // namespace platform
