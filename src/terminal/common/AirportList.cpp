#include "terminal/common/AirportList.h"

#include "platform/Paths.h"
#include "terminal/common/PinyinInitials.h"
#include "terminal/common/TextHelpers.h"

#include <algorithm>
#include <charconv>
#include <memory>

namespace {

constexpr const char* kAirportsFile = "airports.txt";
constexpr const char* kAirlinesFile = "AirLine.txt";
constexpr const char* kDomesticCountry = "\xD6\xD0\xB9\xFA";   // 中国
constexpr size_t kAirportColumns = 12;
constexpr size_t kAirlineColumns = 3;

using CodeIndex = std::map<std::string, const TAirportInfo*, std::less<>>;

// Read once, kept to the end of the program; airport lists copy it and answer codes from it.
struct MasterList {
    std::vector<std::unique_ptr<TAirportInfo>> records;
    CodeIndex codeIndex;
};

MasterList& Master()
{
    static MasterList master;
    return master;
}

// The lines of a file, each trimmed, empty ones left out. Nothing for a file that cannot
// be read.
std::vector<std::string> ReadLines(const char* fileName)
{
    std::string content;
    if (!platform::ReadWholeFile(platform::ProgramFile(fileName), content)) {
        return {};
    }
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin <= content.size()) {
        size_t end = content.find('\n', begin);
        if (end == std::string::npos) {
            end = content.size();
        }
        std::string line = content.substr(begin, end - begin);
        if (!TrimBoth(line).empty()) {
            lines.push_back(std::move(line));
        }
        begin = end + 1;
    }
    return lines;
}

// The trimmed fields between commas; empty ones are dropped, so an empty column moves
// every later one a place to the left.
std::vector<std::string> NonEmptyFields(const std::string& line)
{
    std::vector<std::string> parts;
    SplitString(line, ",", parts, true);
    std::erase_if(parts, [](const std::string& part) { return part.empty(); });
    return parts;
}

// The leading decimal number of the text; 0 for text that is no number or does not fit.
int32_t WeightOf(std::string_view text)
{
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)end;
    return error == std::errc() ? value : 0;
}

void RemoveEvery(std::string& text, std::string_view word)
{
    std::string out;
    std::string_view rest = text;
    for (size_t at; (at = FindGbk(rest, word)) != std::string_view::npos;) {
        out += rest.substr(0, at);
        rest.remove_prefix(at + word.size());
    }
    out += rest;
    text = std::move(out);
}

std::unique_ptr<TAirportInfo> AirportFromFields(const std::vector<std::string>& f)
{
    auto r = std::make_unique<TAirportInfo>();
    r->weight = WeightOf(f[0]);
    r->country = f[2];
    r->countryEn = ToLowerGbk(f[3]);
    r->name = f[4];
    r->column6Text = f[5];
    r->cityEn = ToLowerGbk(f[6]);
    r->localName = r->country + f[7];
    r->nameEn = ToLowerGbk(f[8]);
    r->column10Text = ToLowerGbk(f[9]);
    r->initials = ToLowerGbk(f[10]);
    r->code = f[11];
    RemoveEvery(r->nameEn, "airport");
    TrimBoth(r->nameEn);
    if (r->country == kDomesticCountry && FindGbk(r->nameEn, r->cityEn) == std::string::npos) {
        r->nameEn = r->cityEn + r->nameEn;
    }
    r->key = ToLowerGbk(r->code + " " + r->localName + " " + r->nameEn + " " + r->initials);
    return r;
}

void LoadMasterList(MasterList& master)
{
    std::vector<std::unique_ptr<TAirportInfo>> domestic;
    std::vector<std::unique_ptr<TAirportInfo>> international;
    for (const std::string& line : ReadLines(kAirportsFile)) {
        const std::vector<std::string> fields = NonEmptyFields(line);
        if (fields.size() < kAirportColumns) {
            continue;
        }
        std::unique_ptr<TAirportInfo> record = AirportFromFields(fields);
        (record->country == kDomesticCountry ? domestic : international)
            .push_back(std::move(record));
    }
    const auto byRank = [](const std::unique_ptr<TAirportInfo>& a,
                           const std::unique_ptr<TAirportInfo>& b) {
        return CompareAirportRank(a.get(), b.get());
    };
    std::stable_sort(domestic.begin(), domestic.end(), byRank);
    std::stable_sort(international.begin(), international.end(), byRank);
    master.records = std::move(domestic);
    for (auto& record : international) {
        master.records.push_back(std::move(record));
    }
}

// A later record of a code replaces an earlier one.
template <typename Records>
void BuildCodeIndex(CodeIndex& index, const Records& records)
{
    for (const auto& record : records) {
        index[record->code] = &*record;
    }
}

void SetMarks(TAirportInfo& record, std::string_view text)
{
    const size_t at = FindGbk(record.key, text);
    if (at == std::string::npos) {
        record.matchStart = record.matchEnd = kNoMatch;
        return;
    }
    record.matchStart = static_cast<int32_t>(at);
    record.matchEnd = static_cast<int32_t>(at + text.size());
}

} // namespace

bool CompareAirportRank(const TAirportInfo* a, const TAirportInfo* b)
{
    return a->weight > b->weight;
}

CAirportList::CAirportList(int kind) : kind(kind)
{
    if (kind == kAirportListAirports) {
        MasterList& master = Master();
        if (master.records.empty()) {
            LoadMasterList(master);
        }
        allRecords.reserve(master.records.size());
        for (const auto& record : master.records) {
            auto* copy = new TAirportInfo(*record);
            copy->matchStart = copy->matchEnd = kNoMatch;
            allRecords.push_back(copy);
        }
    } else if (kind == kAirportListAirlines) {
        LoadAirlines();
    }
}

CAirportList::~CAirportList()
{
    results.clear();
    for (TAirportInfo* record : allRecords) {
        delete record;
    }
    allRecords.clear();
}

void CAirportList::LoadAirlines()
{
    for (const std::string& line : ReadLines(kAirlinesFile)) {
        std::vector<std::string> fields = NonEmptyFields(line);
        if (fields.size() != kAirlineColumns) {
            continue;
        }
        auto* record = new TAirportInfo;
        record->weight = 1;
        record->code = std::move(fields[0]);
        record->localName = std::move(fields[1]);
        record->nameEn = std::move(fields[2]);
        const std::vector<std::string> initials = GetPinyinInitials(record->localName);
        if (!initials.empty()) {
            record->initials = initials.front();
        }
        record->key = ToLowerGbk(record->code + "  " + record->localName + " " + record->initials);
        allRecords.push_back(record);
    }
}

const std::vector<TAirportInfo*>* CAirportList::Search(std::string_view text)
{
    if (text.empty()) {
        for (TAirportInfo* record : allRecords) {
            record->matchStart = record->matchEnd = kNoMatch;
        }
        return &allRecords;
    }
    const std::string query = ToLowerGbk(text);
    if (query == lastQuery) {
        return &results;
    }
    if (!StartsWith(query, lastQuery)) {
        results.clear();
        lastQuery.clear();
    }
    const bool codeMode = (kind == kAirportListAirports && query.size() == 3) ||
                          (kind == kAirportListAirlines && query.size() == 2);
    const std::vector<TAirportInfo*>& source =
        (!results.empty() && !codeMode) ? results : allRecords;

    std::vector<TAirportInfo*> codeMatches;   // in source order; the later ones go first
    std::vector<TAirportInfo*> keyMatches;
    for (TAirportInfo* record : source) {
        if (codeMode && ToLowerGbk(record->code) == query) {
            SetMarks(*record, query);
            codeMatches.push_back(record);
        } else if (FindGbk(record->key, query) != std::string::npos) {
            SetMarks(*record, query);
            keyMatches.push_back(record);
        }
    }
    std::vector<TAirportInfo*> found(codeMatches.rbegin(), codeMatches.rend());
    found.insert(found.end(), keyMatches.begin(), keyMatches.end());
    lastQuery = query;
    results = std::move(found);
    return &results;
}

const TAirportInfo* CAirportList::FindByCode(std::string_view code)
{
    // Airport lists all copy the master records, and the master list lives to the end of
    // the program: an index over it never points at a record a list has deleted.
    CodeIndex& index = kind == kAirportListAirports ? Master().codeIndex : m_codeIndex;
    if (index.empty()) {
        if (kind == kAirportListAirports) {
            BuildCodeIndex(index, Master().records);
        } else {
            BuildCodeIndex(index, allRecords);
        }
    }
    const auto it = index.find(code);
    return it == index.end() ? nullptr : it->second;
}

void CAirportList::GetSameCityAirports(std::string_view code, std::vector<TAirportInfo*>& out)
{
    const TAirportInfo* found = FindByCode(ToUpperGbk(code));
    if (!found) {
        return;
    }
    const std::string city = found->cityEn;
    for (TAirportInfo* record : allRecords) {
        if (record->cityEn == city) {
            out.push_back(record);
        }
    }
}

void ResetAirportListsForTests()
{
    MasterList& master = Master();
    master.codeIndex.clear();
    master.records.clear();
}
