#pragma once
// The reads and writes of "PrintConfig.ini" that the calls and the dialog share.

#include <string>
#include <vector>

namespace configstore {

constexpr const char* kDefaultPort = "LPT1";
constexpr int kDefaultPrintOption = 5000;
constexpr int kDefaultConvertOption = 5;

// Printer sections for (kind, airline), most specific first.
std::vector<std::string> PrinterSections(int kind, const std::string& airline);
// The key from the most specific printer section that holds it.
std::string ReadPrinterValue(int kind, const std::string& airline, const std::string& key,
                             const std::string& fallback);

struct Stock {
    std::string section;  // empty: no stock for (kind, airline)
    std::string prefix;
    std::string next;
    std::string last;
};
// The stock section in use; with forWriting, the one a new stock goes to.
std::string StockSection(int kind, const std::string& airline, bool forWriting);
Stock ReadStock(int kind, const std::string& airline);

// Writes one value (the file replaced atomically); false when it cannot be written.
bool WriteValue(const std::string& section, const std::string& key, const std::string& value);

// NUL-ended copy into size bytes, cut before a double-byte character that would not fit.
void CopyText(char* out, size_t size, const std::string& text);
// A file name of the ini as a path: relative names are in the config folder.
std::string ResolveFile(const std::string& value);

} // namespace configstore
