// Any bytes as both "airports.txt" and "AirLine.txt": every record's code, every prefix of
// it and pieces of its key are searched, looked up and grouped by city. A match lies in the
// key at a character boundary, a result holds only the list's own records, a code finds a
// record of that code, and every pinyin-initials string of a name has the same length.
#include "terminal/common/AirportList.h"
#include "terminal/common/PinyinInitials.h"
#include "platform/Text.h"
#include "support/FuzzSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using fuzzsupport::Check;
using fuzzsupport::WriteAll;

const std::string& Folder()
{
    return fuzzsupport::PrivateFolder("airportfuzz", {"KAVLO_HOME"});
}

bool AtCharacterBoundary(const std::string& text, size_t at)
{
    size_t pos = 0;
    while (pos < at) {
        const bool pair = platform::IsGbkLeadByte(static_cast<unsigned char>(text[pos])) &&
                          pos + 1 < text.size() &&
                          platform::IsGbkTrailByte(static_cast<unsigned char>(text[pos + 1]));
        pos += pair ? 2 : 1;
    }
    return pos == at;
}

void CheckSearch(CAirportList& list, const std::string& text)
{
    const std::vector<TAirportInfo*>* found = list.Search(text);
    Check(found != nullptr, "a search gives a list");
    for (const TAirportInfo* record : *found) {
        Check(std::find(list.AllRecords().begin(), list.AllRecords().end(), record) !=
                  list.AllRecords().end(),
              "a result is one of the list's records");
        if (text.empty()) {
            Check(record->matchStart == kNoMatch && record->matchEnd == kNoMatch,
                  "an empty search clears the marks");
            continue;
        }
        const std::string& query = list.LastQuery();
        Check(record->matchStart >= 0, "a result has its match");
        const auto start = static_cast<size_t>(record->matchStart);
        Check(record->matchEnd == record->matchStart + static_cast<int32_t>(query.size()),
              "the match is as long as the query");
        Check(record->key.compare(start, query.size(), query) == 0, "the key holds the query");
        Check(AtCharacterBoundary(record->key, start), "a match starts on a character");
    }
}

void CheckList(CAirportList& list)
{
    // Copies: the searches below reorder nothing in allRecords, but keep the walk simple.
    const std::vector<TAirportInfo*> records = list.AllRecords();
    size_t searched = 0;
    for (const TAirportInfo* record : records) {
        const TAirportInfo* byCode = list.FindByCode(record->code);
        Check(byCode != nullptr && byCode->code == record->code, "a code finds its record");
        std::vector<TAirportInfo*> sameCity;
        list.GetSameCityAirports(record->code, sameCity);
        for (const TAirportInfo* other : sameCity) {
            Check(other->cityEn == sameCity.front()->cityEn, "one city");
        }
        const std::vector<std::string> initials = GetPinyinInitials(record->localName);
        Check(initials.size() <= kMaxPinyinInitials, "the strings are bounded");
        for (const std::string& letters : initials) {
            Check(letters.size() == initials.front().size(), "every combination has as many letters");
        }
        if (++searched > 16) {
            continue;
        }
        for (size_t n = 1; n <= record->code.size(); ++n) {
            CheckSearch(list, record->code.substr(0, n));
        }
        CheckSearch(list, record->key.substr(record->key.size() / 2, 3));
        CheckSearch(list, "");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& folder = Folder();
    WriteAll(folder + "/airports.txt", data, size);
    WriteAll(folder + "/AirLine.txt", data, size);
    ResetAirportListsForTests();
    CAirportList airports(kAirportListAirports);
    CAirportList airlines(kAirportListAirlines);
    CheckList(airports);
    CheckList(airlines);
    GetPinyinInitials(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
