/*
 * Reads and writes the options of the printing program in an ini file whose path the caller passes
 * in. Texts are fetched through Read with a default and stored through Write, while CurLang is
 * read directly as an integer. The records keep no path: Load fills one from its sections, the
 * caller edits it, and Save writes it back. Choice lists are built from numbered keys, and the
 * name shown for a code comes from the string resources. Receipt numbers stay texts so that their
 * leading zeros survive.
 */
#include "combrel/core/ItineraryIni.h"

#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Resources.h"

#include <array>
#include <cstdlib>

namespace combrel {
namespace {

// Texts are read into buffers of this size, as the settings always were.
constexpr uint32_t kTextBuffer = 255;

// The returned count gives the string its length, so a value can be no longer than the 255-byte
// buffer holds.
std::string Read(const std::string& ini, const char* section, const std::string& key,
                 const char* defaultValue)
{
    char buffer[kTextBuffer];
    const uint32_t n = platform::GetPrivateProfileString(section, key.c_str(), defaultValue, buffer,
                                                         sizeof buffer, ini.c_str());
    return std::string(buffer, n);
}

bool Write(const std::string& ini, const char* section, const std::string& key, const std::string& value)
{
    return platform::WritePrivateProfileString(section, key.c_str(), value.c_str(), ini.c_str());
}

bool WriteInt(const std::string& ini, const char* section, const char* key, int value)
{
    return Write(ini, section, key, std::to_string(value));
}

// The search goes on behind the inserted text, so a `to` that contains `from` is not replaced
// again. `from` must not be empty, because an empty text is found at every position.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Conversion stops at the first character that is not a digit: "12A" gives 12, and a text without
// a number gives 0.
int64_t ReadNumber(const std::string& text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

// Pads the text, not its value: "123" becomes "0000000123" and "" becomes ten zeros, while ten or
// more characters are left alone.
std::string PadTo10(std::string text)
{
    if (text.size() < 10) {
        text.insert(0, 10 - text.size(), '0');
    }
    return text;
}

// The order matters, since position plus 153 picks the shown name: "CHS" uses string 153 and "OCA"
// string 168. The count must stay equal to kUnknownCodePosition, or a 17th code would share its
// position with the unknown ones.
constexpr std::array<const char*, 16> kDocumentCodes = {
    "CHS", "CHT", "ENG", "JPN", "STD", "CA", "MU", "NX",
    "HX", "UO", "MF", "DianYa", "BiaoGe", "TU", "HU", "OCA"};
constexpr uint32_t kFirstCodeString = 153;

// Collects the choices under numbered keys, LANGUAGE1 to LANGUAGE8 for example. A missing number
// is skipped and does not end the list.
void ReadChoices(const std::string& ini, const char* section, const char* keyBase, int count,
                 bool englishOnly, std::vector<CodeChoice>& out)
{
    out.clear();
    for (int i = 1; i <= count; ++i) {
        const std::string value = Read(ini, section, keyBase + std::to_string(i), "");
        if (value.empty()) {
            continue;
        }
        // The text before the first comma is not used; without a comma the whole value
        // is the code.
        const size_t comma = value.find(',');
        // Only the first comma splits: "x,ENG" gives "ENG", and "x,a,b" gives "a,b".
        const std::string code = comma == std::string::npos ? value : value.substr(comma + 1);
        if (englishOnly && code != "ENG") {
            continue;
        }
        CodeChoice choice{DocumentCodeName(code), code};
        bool replaced = false;
        // CodeOfName finds a code by its name, so names must be unique in the list. A later entry
        // takes over the slot of the earlier one. Codes outside the table share string 169, so
        // just the last of them is kept.
        for (CodeChoice& existing : out) {
            if (existing.name == choice.name) {
                existing = choice;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            out.push_back(choice);
        }
    }
}

} // namespace

std::string GetProgramFolder()
{
    std::string folder = platform::ProgramFolder();
    // Callers append a file name directly, so the slash must be there exactly once; an empty
    // folder gives "/".
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

std::string ItineraryIniPath()
{
    return GetProgramFolder() + "Itinerary.ini";
}

int ReadLanguageValue(const std::string& ini)
{
    const int value = static_cast<int>(
        platform::GetPrivateProfileInt("MultiLanguage", "CurLang", 0, ini.c_str()));
    return value == 1 || value == 2 ? value : 0;
}

unsigned MessageLanguageId(int languageValue)
{
    switch (languageValue) {
    case 1: return 1028; // traditional Chinese
    case 2: return 1033; // English
    default: return 2052; // simplified Chinese
    }
}

const char* LanguageModuleName(int languageValue)
{
    switch (languageValue) {
    case 1: return "JourneyTraCn";
    case 2: return "JourneyEn";
    default: return "JourneyCn";
    }
}

void ReceiptSettings::Load(const std::string& ini)
{
    constexpr const char* s = "RECEIPT";
    printMode = Read(ini, s, "PRINTMODE", "0");
    // Numbers are read as text and converted by atoi, so a value that is not a number counts as 0.
    printType = std::atoi(Read(ini, s, "PRINTTYPE", "0").c_str());
    printPort = Read(ini, s, "PRINTPORT", "0");
    printWinName = Read(ini, s, "PRINTWINNAME", "0");
    printAdjust = std::atoi(Read(ini, s, "PRINTADJUST", "0").c_str());
    testTicket = Read(ini, s, "TESTTICKET", "");
    runMode = std::atoi(Read(ini, s, "RUNMODE", "0").c_str());
    serverIp = Read(ini, s, "RECEIPTSERVERIP", "0");
    serverPort = Read(ini, s, "RECEIPTSERVERPORT", "0");
    receiptNoStart = Read(ini, s, "RECEIPTNOSTART", "0");
    receiptNoEnd = Read(ini, s, "RECEIPTNOEND", "0");
    receiptNoNext = Read(ini, s, "RECEIPTNONEXT", "0");
}

bool ReceiptSettings::Save(const std::string& ini) const
{
    constexpr const char* s = "RECEIPT";
    bool ok = Write(ini, s, "PRINTMODE", printMode);
    // The write stands before `&& ok` so that it runs even after an earlier failure: the remaining
    // keys are still saved, and the result stays false.
    ok = WriteInt(ini, s, "PRINTTYPE", printType) && ok;
    ok = WriteInt(ini, s, "RUNMODE", runMode) && ok;
    ok = WriteInt(ini, s, "PRINTADJUST", printAdjust) && ok;
    ok = Write(ini, s, "PRINTPORT", printPort) && ok;
    ok = Write(ini, s, "PRINTWINNAME", printWinName) && ok;
    ok = Write(ini, s, "RECEIPTNOSTART", receiptNoStart) && ok;
    ok = Write(ini, s, "RECEIPTNOEND", receiptNoEnd) && ok;
    ok = Write(ini, s, "RECEIPTNONEXT", receiptNoNext) && ok;
    ok = Write(ini, s, "RECEIPTSERVERIP", serverIp) && ok;
    ok = Write(ini, s, "RECEIPTSERVERPORT", serverPort) && ok;
    return ok;
}

// Example: start "5", end "3", next "9" become "0000000005", "0000000006" and "0000000006",
// because the end moves behind the start and next is then cut to the new end.
bool CheckReceiptRange(std::string& start, std::string& end, std::string& next)
{
    const std::string before[3] = {start, end, next};
    const int64_t startValue = ReadNumber(start);
    const int64_t endValue = ReadNumber(end);
    const int64_t nextValue = ReadNumber(next);
    start = PadTo10(start);
    end = PadTo10(end);
    next = PadTo10(next);
    int64_t endNow = endValue;
    if (startValue >= endValue) {
        // At the largest ten-digit number one more would need an eleventh digit, so there the end
        // equals the start.
        endNow = startValue >= 9999999999LL ? startValue : startValue + 1;
        end = PadTo10(std::to_string(endNow));
    }
    if (startValue > nextValue) {
        next = start;
    }
    // Compared with the corrected end. This test and the one before cannot both hold, because
    // endNow is never below startValue.
    if (nextValue > endNow) {
        next = end;
    }
    // Padding alone counts as a change: "5" turned into "0000000005" returns true.
    return start != before[0] || end != before[1] || next != before[2];
}

void SystemSettings::Load(const std::string& ini)
{
    pnrSystem = Read(ini, "PNR", "PNRSYSTEM", "B");
}

bool SystemSettings::Save(const std::string& ini) const
{
    return Write(ini, "PNR", "PNRSYSTEM", pnrSystem);
}

int DocumentCodePosition(const std::string& code)
{
    for (size_t i = 0; i < kDocumentCodes.size(); ++i) {
        // The comparison is exact, so "eng" is not "ENG" and counts as unknown.
        if (code == kDocumentCodes[i]) {
            return static_cast<int>(i);
        }
    }
    return kUnknownCodePosition;
}

std::string DocumentCodeName(const std::string& code)
{
    return platform::LoadString(kFirstCodeString + static_cast<uint32_t>(DocumentCodePosition(code)));
}

void ItinSettings::Load(const std::string& ini, int languageValue)
{
    const bool english = languageValue == 2;
    ReadChoices(ini, "LANGUAGE", "LANGUAGE", 8, english, languages);
    languageCode = Read(ini, "LANGUAGE", "SELECT_LANGUAGE", english ? "ENG" : "CHS");
    ReadChoices(ini, "TEMPLATE", "TEMPLATE", 20, false, templates);
    templateCode = Read(ini, "TEMPLATE", "SELECT_TEMPLATE", "STD");
    showFare = std::atoi(Read(ini, "ITINERARY", "FARESHOW", "1").c_str());
    useLocalAgent = std::atoi(Read(ini, "ITINERARY", "LOCALINFOSHOW", "0").c_str());
    sendMail = std::atoi(Read(ini, "ITINERARY", "SENDMAIL", "0").c_str());
}

// Saves the selections and switches; the numbered choice entries in the file stay as they are.
bool ItinSettings::Save(const std::string& ini) const
{
    bool ok = Write(ini, "LANGUAGE", "SELECT_LANGUAGE", languageCode);
    ok = Write(ini, "TEMPLATE", "SELECT_TEMPLATE", templateCode) && ok;
    ok = WriteInt(ini, "ITINERARY", "FARESHOW", showFare) && ok;
    ok = WriteInt(ini, "ITINERARY", "LOCALINFOSHOW", useLocalAgent) && ok;
    ok = WriteInt(ini, "ITINERARY", "SENDMAIL", sendMail) && ok;
    return ok;
}

std::string CodeOfName(const std::vector<CodeChoice>& choices, const std::string& name)
{
    for (const CodeChoice& c : choices) {
        if (c.name == name) {
            return c.code;
        }
    }
    return {};
}

void AgentInfo::Load(const std::string& ini, const std::string& languageCode)
{
    // The prefix is kept because Save builds its keys from it: details loaded for "ENG" go back to
    // ENGNAME, ENGADDRESS and so on.
    prefix = languageCode.empty() ? "CHS" : languageCode;
    constexpr const char* s = "AGENTINFO";
    name = Read(ini, s, prefix + "NAME", "CHS");
    address = Read(ini, s, prefix + "ADDRESS", "CHS");
    phone = Read(ini, s, prefix + "PHONE", "110");
    fax = Read(ini, s, prefix + "FAX", "119");
    iconPath = Read(ini, s, prefix + "ICONPATH", "CHS");
    remarks = RemarksFromIni(Read(ini, s, prefix + "REMARKS", "CHS"));
}

bool AgentInfo::Save(const std::string& ini) const
{
    constexpr const char* s = "AGENTINFO";
    bool ok = Write(ini, s, prefix + "NAME", name);
    ok = Write(ini, s, prefix + "ADDRESS", address) && ok;
    ok = Write(ini, s, prefix + "PHONE", phone) && ok;
    ok = Write(ini, s, prefix + "FAX", fax) && ok;
    ok = Write(ini, s, prefix + "ICONPATH", iconPath) && ok;
    // A value in an ini file ends with its line, so the remarks must be folded into one line
    // first.
    ok = Write(ini, s, prefix + "REMARKS", RemarksToIni(remarks)) && ok;
    return ok;
}

// CR LF is reduced to LF first, so that a pair gives one break mark and leaves no CR behind.
std::string RemarksToIni(const std::string& remarks)
{
    // A lone LF (as a Qt edit gives) counts as a line end too.
    return Replace(Replace(remarks, "\r\n", "\n"), "\n", "<BR/>");
}

// Each mark comes back as CR LF, so a lone LF given to RemarksToIni returns as a pair.
std::string RemarksFromIni(const std::string& stored)
{
    return Replace(stored, "<BR/>", "\r\n");
}

} // namespace combrel
