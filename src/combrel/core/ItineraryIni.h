#pragma once
// "Itinerary.ini" in the program folder: every option of the printing program, read with
// its default and written back by the settings sheet. GBK bytes as they stand; integers
// are written as "%d". Plain functions and records, no window: the sheet's pages and the
// frame call them on the user-interface thread.

#include <cstdint>
#include <string>
#include <vector>

namespace combrel {

// The program folder with a trailing "/".
std::string GetProgramFolder();
// GetProgramFolder() + "Itinerary.ini".
std::string ItineraryIniPath();

// MultiLanguage/CurLang: 1 traditional Chinese, 2 English, anything else (missing
// included) 0, simplified Chinese.
int ReadLanguageValue(const std::string& ini);
// The language of message boxes for a language value: 1028, 1033 or 2052.
unsigned MessageLanguageId(int languageValue);
// The resource library of a language value: "JourneyTraCn", "JourneyEn" or "JourneyCn".
const char* LanguageModuleName(int languageValue);

// Texts the batch dialogs write and compare.
inline constexpr const char* kPrintStatusText = "\xB4\xF2\xD3\xA1\xB3\xC9\xB9\xA6"; // 打印成功
inline constexpr const char* kVoidStatusText = "\xD7\xF7\xB7\xCF\xB3\xC9\xB9\xA6";  // 作废成功
inline constexpr const char* kObsoleteMarker = "Obsolete";

// Section RECEIPT (the receipt page and the receipt printer).
struct ReceiptSettings {
    std::string printMode = "0";  // "0" port through the port watcher, else a print queue
    int printType = 0;            // position in the printer-type list
    std::string printPort = "0";
    std::string printWinName = "0";
    int printAdjust = 0;          // leading receipt lines dropped
    std::string testTicket;
    int runMode = 0;              // 0 stand-alone, 1 client, 2 server
    std::string serverIp = "0";
    std::string serverPort = "0";
    std::string receiptNoStart = "0";
    std::string receiptNoEnd = "0";
    std::string receiptNoNext = "0";

    void Load(const std::string& ini);
    // Every key the receipt page owns (TESTTICKET is not among them).
    bool Save(const std::string& ini) const;
};

// The range check of the receipt-number edits: texts padded to 10 digits, end after start,
// next inside the range. True when any text changed.
bool CheckReceiptRange(std::string& start, std::string& end, std::string& next);

// Section PNR.
struct SystemSettings {
    std::string pnrSystem = "B"; // "B" or "C3"
    void Load(const std::string& ini);
    bool Save(const std::string& ini) const;
};

// Document languages and templates are offered as codes; the name shown for a code is the
// string 153 + its position in this list, 169 for a code not in it.
inline constexpr int kUnknownCodePosition = 16;
int DocumentCodePosition(const std::string& code);
std::string DocumentCodeName(const std::string& code);

struct CodeChoice {
    std::string name; // shown
    std::string code;
};

// The itinerary page's values (sections LANGUAGE, TEMPLATE, ITINERARY).
struct ItinSettings {
    std::vector<CodeChoice> languages; // in file order; an equal name replaces the earlier
    std::vector<CodeChoice> templates;
    std::string languageCode;
    std::string templateCode;
    int useLocalAgent = 0;
    int showFare = 1;
    int sendMail = 0;

    // languageValue 2 (English interface) offers only the code "ENG".
    void Load(const std::string& ini, int languageValue);
    bool Save(const std::string& ini) const;
};

// The code whose shown name is `name`, "" when none.
std::string CodeOfName(const std::vector<CodeChoice>& choices, const std::string& name);

// Section AGENTINFO: the agent's details for one document language, keys prefix + NAME ...
struct AgentInfo {
    std::string name, address, phone, fax, iconPath, remarks; // remarks with CR LF
    std::string prefix = "CHS";

    // An empty code means "CHS".
    void Load(const std::string& ini, const std::string& languageCode);
    bool Save(const std::string& ini) const;
};

// The remarks are kept on one line: CR LF <-> "<BR/>".
std::string RemarksToIni(const std::string& remarks);
std::string RemarksFromIni(const std::string& stored);

} // namespace combrel
