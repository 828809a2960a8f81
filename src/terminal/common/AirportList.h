#pragma once
// Airport and airline lists for the pickers: an incremental text search, a lookup by code
// and the airports of one city, over records read from the program folder's
// "airports.txt" (kind 1) and "AirLine.txt" (kind 2). Every text is GBK.
//
// Airport lists share one master list, read from "airports.txt" by the first airport list
// that finds it empty and kept until the program ends; each airport list holds copies of
// the master records, so the match marks of a search belong to the list that searched.
// An airline list reads "AirLine.txt" itself each time one is made. The main frame owns
// one airport list; panels and single checks make their own. UI thread only; no lock.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// A match mark of a record the last search did not find in it.
constexpr int32_t kNoMatch = -1;

enum AirportListKind : int {
    kAirportListAirports = 1,
    kAirportListAirlines = 2,
};

// One airport or airline; airlines leave the airport-only texts empty.
struct TAirportInfo {
    std::string name;          // shown in pickers beside the code
    std::string country;       // "中国" marks a domestic airport
    std::string countryEn;     // lower case
    std::string column6Text;   // kept as read
    std::string cityEn;        // lower case: the city the airport belongs to
    std::string localName;     // airports: country and local name; airlines: the name
    std::string nameEn;        // airports: lower case, without "airport"; airlines: as read
    std::string code;          // three-letter airport or two-letter airline code
    std::string column10Text;  // lower case
    std::string initials;      // airports: lower case as read; airlines: pinyin initials
    int32_t weight = 0;        // higher first; airlines 1
    std::string key;           // what a search looks in, lower case
    int32_t matchStart = kNoMatch;   // byte position in key of the last search's match
    int32_t matchEnd = kNoMatch;     // matchStart plus the search text's length
};

// The airport order: true when a outweighs b (equal weights are false both ways).
bool CompareAirportRank(const TAirportInfo* a, const TAirportInfo* b);

class CAirportList {
public:
    // Loads at once: kind 1 copies the master list (reading "airports.txt" when it is
    // empty), kind 2 reads "AirLine.txt"; any other kind stays empty. A missing file
    // gives an empty list.
    explicit CAirportList(int kind);
    ~CAirportList();
    CAirportList(const CAirportList&) = delete;
    CAirportList& operator=(const CAirportList&) = delete;

    // Incremental search in the records' keys, without regard to ASCII case. A text that
    // extends the last one narrows its result; a whole code (three bytes for airports,
    // two for airlines) searches the whole list and puts the records of that code first.
    // An empty text gives every record with its marks cleared and leaves the last query.
    // The list returned belongs to this object: valid until its next search.
    const std::vector<TAirportInfo*>* Search(std::string_view text);

    // The record of a code, compared byte for byte (callers pass upper case); null when
    // none has it. Airport lists answer from the master list, which outlives every
    // list; an airline list from its own records.
    const TAirportInfo* FindByCode(std::string_view code);

    // Appends to `out` every record of this list whose city is that of the code's record,
    // that record's copy among them; `out` stays as it was for an unknown code.
    void GetSameCityAirports(std::string_view code, std::vector<TAirportInfo*>& out);

    int Kind() const { return kind; }
    const std::string& LastQuery() const { return lastQuery; }
    // The list's own records, in load order (airports: domestic by weight, then the rest).
    const std::vector<TAirportInfo*>& AllRecords() const { return allRecords; }
    const std::vector<TAirportInfo*>& Results() const { return results; }

private:
    void LoadAirlines();

    std::string lastQuery;                   // lower case; empty at construction
    std::vector<TAirportInfo*> allRecords;   // owned
    std::vector<TAirportInfo*> results;      // into allRecords
    int kind;
    std::map<std::string, const TAirportInfo*, std::less<>> m_codeIndex;   // airline lists
};

// Drops the master list and its code index, so the next airport list reads the file of
// the program folder anew (tests run many cases in one process).
void ResetAirportListsForTests();
