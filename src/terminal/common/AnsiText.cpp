#include "terminal/common/AnsiText.h"

#include "platform/Text.h"

std::string Utf8ToAnsi(std::string_view utf8)
{
    return platform::Utf8ToGbk(utf8, '?');
}

std::string AnsiToUtf8(std::string_view ansi)
{
    return platform::GbkToUtf8(ansi);
}

std::u16string AnsiToWString(std::string_view ansi)
{
    return platform::GbkToUtf16(ansi);
}
