#include "terminal/common/CurrencySymbol.h"

#include "terminal/common/InterfaceLanguage.h"
#include "platform/Resources.h"

#include <cstdint>
#include <map>

namespace {

constexpr uint32_t kYuanText = 451; // "￥"
constexpr uint32_t kYenText = 455;  // "J￥"
constexpr uint32_t kNoText = 0;

struct Symbol {
    const char* fixed;   // GBK, when the symbol is the same in every language
    uint32_t textId;     // else the language module's text
    bool localCurrency;  // no symbol in the English interface
};

const std::map<std::string, Symbol, std::less<>>& SymbolTable()
{
    static const std::map<std::string, Symbol, std::less<>> table = {
        {"CNY", {nullptr, kYuanText, true}},
        {"USD", {"$", kNoText, false}},
        {"EUR", {"\x80", kNoText, false}},     // the euro sign of the code page
        {"GBP", {"\xA1\xEA", kNoText, false}}, // "￡"
        {"JPY", {nullptr, kYenText, true}},
    };
    return table;
}

} // namespace

std::string CurrencySymbolOf(std::string_view code)
{
    const auto& table = SymbolTable();
    const auto it = code.empty() ? table.end() : table.find(code);
    if (it == table.end()) {
        return platform::LoadString(kYuanText);
    }
    const Symbol& symbol = it->second;
    // The language is read at each call: start-up may set it after a first early call.
    if (symbol.localCurrency && GetInterfaceLanguage() == kLanguageEnglish) {
        return {};
    }
    return symbol.fixed ? std::string(symbol.fixed) : platform::LoadString(symbol.textId);
}
