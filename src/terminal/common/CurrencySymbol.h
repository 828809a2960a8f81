#pragma once
// The symbol printed before an amount, by currency code. The yuan and yen symbols are texts
// 451 and 455 of the loaded language module; in the English interface CNY and JPY print no
// symbol. Safe from any thread once the language module is loaded.

#include <string>
#include <string_view>

// "USD" -> "$" (GBK). An empty or unknown code (the comparison is case-sensitive) gives
// text 451, the yuan sign.
std::string CurrencySymbolOf(std::string_view code);
