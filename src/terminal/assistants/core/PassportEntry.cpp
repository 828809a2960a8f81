/*
 * Checks typed passport rows and turns the good ones into a name entry and SSR DOCS entries for
 * the host. ValidateTickedRows numbers the rows and passes each through ValidatePassportRow, which
 * returns messages and collects accepted passengers in a shared list. BuildPassportEntries makes
 * the entries from that list and the airline codes, and TakeNextPassportBatch hands them out piece
 * by piece, emptying its argument as it goes. Messages carry only ids and numbers until
 * FormatPassportMessage gives them words. The row-to-string pair at the end must keep the same
 * field order in both directions.
 */
#include "terminal/assistants/core/PassportEntry.h"

#include "terminal/common/HostDate.h"
#include "terminal/common/TextHelpers.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace {

// Infants (FI, MI) are under two years: 730 days.
constexpr double kInfantAgeDays = 730.0;
// Compared with the line plus the name, without the " 1" put between them, so a finished line can
// reach 79 characters.
constexpr size_t kNameLineWidth = 77;
constexpr size_t kEntriesPerBatch = 5;

// Empty pieces are dropped, so leading, trailing or doubled delimiters add no parts.
std::vector<std::string> NonEmptyParts(std::string_view text, std::string_view delimiters)
{
    std::vector<std::string> parts, kept;
    SplitString(text, delimiters, parts, true);
    for (auto& part : parts)
        if (!part.empty())
            kept.push_back(std::move(part));
    return kept;
}

bool IsBlank(std::string_view text)
{
    // Empty text counts as blank too, because the search then finds nothing.
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::string Trimmed(std::string_view text)
{
    std::string copy(text);
    return TrimBoth(copy);
}

// Replaces the first "%d" or "%s" of `format` from `from` on; returns the position after it.
size_t FillOne(std::string& format, size_t from, const std::string& value)
{
    // Whatever character follows the '%' is replaced with it. A '%' at the very end is no mark and
    // ends the filling.
    const size_t at = format.find('%', from);
    if (at == std::string::npos || at + 1 >= format.size())
        return std::string::npos;
    format.replace(at, 2, value);
    // The search resumes behind the inserted value, so a '%' within the value is not mistaken for
    // the next mark.
    return at + value.size();
}

std::string FillAll(std::string format, const std::vector<std::string>& values)
{
    // Surplus values are ignored once the marks run out, and marks without a value stay in the
    // text as they are.
    size_t at = 0;
    for (const auto& value : values) {
        at = FillOne(format, at, value);
        if (at == std::string::npos)
            break;
    }
    return format;
}

// Days, with the fraction of the current day, from local midnight of the typed birth date.
bool AgeInDays(std::string_view typedBirth, std::time_t now, double& days)
{
    if (typedBirth.size() < 8)
        return false;
    // The day is taken from the end of the text: "19900115" gives 1990, 01 and 15, stored below as
    // tm_year 90, tm_mon 0 and tm_mday 15.
    const std::string year(typedBirth.substr(0, 4)), month(typedBirth.substr(4, 2)),
        day(typedBirth.substr(typedBirth.size() - 2));
    if (!IsAllDigits(year) || !IsAllDigits(month) || !IsAllDigits(day))
        return false;
    std::tm birth{};
    birth.tm_year = std::atoi(year.c_str()) - 1900;
    birth.tm_mon = std::atoi(month.c_str()) - 1;
    birth.tm_mday = std::atoi(day.c_str());
    // A negative value lets mktime find out itself whether daylight saving time applied on that
    // date.
    birth.tm_isdst = -1;
    // mktime normalises impossible dates instead of refusing them: 30 February 2023 becomes 2
    // March. Comparing with the copy made before the call catches this.
    const std::tm asked = birth;
    const std::time_t midnight = std::mktime(&birth);
    if (midnight == static_cast<std::time_t>(-1) || birth.tm_mday != asked.tm_mday ||
        birth.tm_mon != asked.tm_mon)
        return false;
    // A moment 36 hours after that midnight gives 1.5, so ages are compared with fractions of a
    // day.
    days = std::difftime(now, midnight) / 86400.0;
    return true;
}

} // namespace

std::string FormatPassportMessage(const PassportMessage& message,
                                  const std::function<std::string(uint32_t)>& text)
{
    const std::string n = std::to_string(message.passenger);
    // Id 0 has a fixed text and needs no lookup. The passenger message gets its detail text
    // appended at the end, while kMsgPassportWithText has a second mark for it. All single-field
    // messages take the default branch.
    switch (message.id) {
    case 0:
        return FillAll(std::string(kPassportIncompleteText), {n});
    case kMsgPassportPassenger:
        return FillAll(text(kMsgPassportPassenger), {n}) + text(message.detailId);
    case kMsgPassportDuplicate:
        return FillAll(text(kMsgPassportDuplicate), {n, std::to_string(message.other)});
    case kMsgPassportWithText:
        return FillAll(text(kMsgPassportWithText), {n, text(message.detailId)});
    default:
        return FillAll(text(message.id), {n});
    }
}

bool IsPassportNameGood(std::string_view name)
{
    const auto parts = NonEmptyParts(name, "/");
    // Exactly two parts made of letters are needed: "SMITH/JOHN" passes, "SMITH" alone or a name
    // with three parts does not.
    return parts.size() == 2 && IsAllLetters(parts[0]) && IsAllLetters(parts[1]);
}

bool IsPassportSexGood(std::string_view sex)
{
    // Case is ignored for the check only; the row keeps the sex as it was typed.
    const std::string upper = ToUpperGbk(sex);
    return upper == "F" || upper == "M" || upper == "FI" || upper == "MI";
}

bool IsPassportCountryGood(std::string_view country) { return IsAllLetters(ToUpperGbk(country)); }

bool IsPassportDocumentNoGood(std::string_view number)
{
    const std::string upper = ToUpperGbk(number);
    if (!IsLettersOrDigits(upper))
        return false;
    // At least one digit is required, so "E1234567" passes and "ABCDEF" is refused.
    for (char c : upper)
        if (IsDigitChar(c))
            return true;
    return false;
}

bool PassportDateToHostDate(std::string_view typed, std::string& out)
{
    const std::string upper = Trimmed(ToUpperGbk(typed));
    std::string ymd;
    if (upper.size() != 8 || !ParseCompactDate(upper, ymd))
        return false;
    std::string host;
    if (!YmdToHostDate(ymd, host, '-'))
        return false;
    // `out` is written only after both conversions succeed, which lets ValidatePassportRow pass
    // the record's own fields directly.
    out = host;
    return true;
}

std::string BuildSsrDocsEntry(std::string_view airline, const PassengerDocInfo& doc, int passengerNo)
{
    // A blank airline code gives an empty entry, which BuildPassportEntries leaves out.
    if (Trimmed(airline).empty())
        return {};
    std::string entry = "SSR:DOCS ";
    entry.append(airline).append(" HK1 P/");
    // For airline CA and passenger 2 the entry starts with "SSR:DOCS CA HK1 P/" and ends with
    // "/P2" and a line end.
    entry += doc.issuingCountry + "/" + doc.documentNo + "/" + doc.nationality + "/" + doc.birthDate +
             "/" + doc.sex + "/" + doc.expiryDate + "/" + doc.name + "/P" + std::to_string(passengerNo) +
             "\r\n";
    return entry;
}

std::vector<PassportMessage> ValidatePassportRow(int passengerNo, const PassportFields& fields,
                                                 std::vector<PassengerDocInfo>& validated,
                                                 bool& rowsValid, std::time_t now)
{
    std::vector<PassportMessage> messages;
    for (const auto& field : fields)
        if (IsBlank(field)) {
            // One blank field ends the row's checks with a single message, instead of a complaint
            // about each field that depends on it.
            messages.push_back({0, 0, passengerNo, 0});
            return messages;
        }

    PassengerDocInfo doc;
    bool fieldsGood = true;
    // Records a failure but does not stop, so that one pass reports every bad field of the row.
    // The result is returned so that only good values are copied into the record.
    auto check = [&](bool good, uint32_t id) {
        if (!good) {
            fieldsGood = false;
            messages.push_back({id, 0, passengerNo, 0});
        }
        return good;
    };
    if (check(IsPassportNameGood(fields[kColName]), kMsgPassportNameBad))
        doc.name = fields[kColName];
    if (check(IsPassportSexGood(fields[kColSex]), kMsgPassportSexBad))
        doc.sex = fields[kColSex];
    if (check(IsPassportCountryGood(fields[kColNationality]), kMsgPassportNationalityBad))
        doc.nationality = fields[kColNationality];
    check(PassportDateToHostDate(fields[kColBirthDate], doc.birthDate), kMsgPassportBirthBad);
    if (check(IsPassportCountryGood(fields[kColIssuingCountry]), kMsgPassportIssuerBad))
        doc.issuingCountry = fields[kColIssuingCountry];
    if (check(IsPassportDocumentNoGood(fields[kColDocumentNo]), kMsgPassportDocumentBad))
        doc.documentNo = fields[kColDocumentNo];
    check(PassportDateToHostDate(fields[kColExpiryDate], doc.expiryDate), kMsgPassportExpiryBad);
    // The checks below compare fields with each other or with earlier rows, so they run only when
    // each field is good by itself.
    if (!fieldsGood) {
        rowsValid = false;
        return messages;
    }

    double age = 0;
    // A birth date that AgeInDays cannot read skips the age check without a message.
    if (AgeInDays(fields[kColBirthDate], now, age)) {
        const std::string sex = ToUpperGbk(fields[kColSex]);
        uint32_t detail = 0;
        // An MI aged 800 days is too old and an M aged 400 days too young. Exactly 730.0 days is
        // accepted for both kinds, since both comparisons are strict.
        if ((sex == "MI" || sex == "FI") && age > kInfantAgeDays)
            detail = kMsgPassportInfantTooOld;
        else if ((sex == "M" || sex == "F") && age < kInfantAgeDays)
            detail = kMsgPassportAdultTooYoung;
        if (detail) {
            rowsValid = false;
            messages.push_back({kMsgPassportPassenger, detail, passengerNo, 0});
        }
    }

    // Both sides are put in upper case, so "e123" and "E123" count as the same document. The first
    // match ends the search, giving at most one such message per row.
    const std::string number = ToUpperGbk(doc.documentNo);
    for (size_t k = 0; k < validated.size(); ++k)
        if (ToUpperGbk(validated[k].documentNo) == number) {
            rowsValid = false;
            messages.push_back({kMsgPassportDuplicate, 0, passengerNo, static_cast<int>(k + 1)});
            break;
        }

    // The typed dates are read again because the record already holds them in the host's form,
    // which does not sort by time.
    std::string birth, expiry;
    const bool birthRead = ParseCompactDate(Trimmed(fields[kColBirthDate]), birth);
    const bool expiryRead = ParseCompactDate(Trimmed(fields[kColExpiryDate]), expiry);
    uint32_t datesDetail = 0;
    if (!birthRead || !expiryRead)
        datesDetail = kMsgPassportDatesUnreadable;
    else if (!(expiry > birth))
        datesDetail = kMsgPassportExpiryNotLater;
    if (datesDetail) {
        rowsValid = false;
        messages.push_back({kMsgPassportWithText, datesDetail, passengerNo, 0});
    }

    // The flag belongs to all rows together: after one failure later rows are still checked for
    // their messages, but no longer stored.
    if (rowsValid)
        validated.push_back(doc);
    return messages;
}

PassportValidation ValidateTickedRows(const std::vector<PassportFields>& tickedRows, std::time_t now)
{
    PassportValidation result;
    bool rowsValid = true;
    int passengerNo = 0;
    for (const auto& row : tickedRows) {
        // Numbers count the ticked rows from 1, not their place in the full list. The validated
        // list and the flag are passed by reference and carry over from row to row.
        auto messages = ValidatePassportRow(++passengerNo, row, result.validated, rowsValid, now);
        result.messages.insert(result.messages.end(), messages.begin(), messages.end());
    }
    return result;
}

std::vector<std::string> AirlineSetOf(std::string_view segmentAirlines)
{
    // The set removes repeats and sorts: CA, MU, CA gives CA, MU, so each passenger gets one entry
    // per airline.
    std::set<std::string> codes;
    for (auto& code : SplitAtBar(segmentAirlines))
        if (!code.empty())
            codes.insert(code);
    return {codes.begin(), codes.end()};
}

PassportEntries BuildPassportEntries(const std::vector<PassengerDocInfo>& validated,
                                     const std::vector<std::string>& airlines)
{
    PassportEntries built;
    std::string line = "NM";
    for (size_t i = 0; i < validated.size(); ++i) {
        const PassengerDocInfo& doc = validated[i];
        // With a line of 70 characters a name of 7 still fits (77), while one of 8 opens a new
        // line starting with "-".
        if (line.size() + doc.name.size() <= kNameLineWidth) {
            line += " 1" + doc.name;
        } else {
            built.nameEntry += line + "\r\n";
            line = "- 1" + doc.name;
        }
        for (const auto& airline : airlines) {
            // The passenger number is the position in `validated`, the same order in which the
            // names are listed, so each document entry points to its own name.
            std::string entry = BuildSsrDocsEntry(airline, doc, static_cast<int>(i + 1));
            if (!entry.empty())
                built.entries.push_back(std::move(entry));
        }
    }
    // Without passengers the name entry stays empty rather than holding a bare "NM", which the
    // preview and the batches take as no name entry.
    if (validated.empty())
        return built;
    // The last name line gets no line end, unlike the lines before it.
    built.nameEntry += line;
    return built;
}

std::string PassportPreviewText(const PassportEntries& built)
{
    std::string text;
    if (!built.nameEntry.empty())
        text += "\r\n" + built.nameEntry;
    if (!built.entries.empty()) {
        text += "\r\n";
        for (const auto& entry : built.entries)
            text += entry;
    }
    return text;
}

std::string TakeNextPassportBatch(PassportEntries& pending)
{
    // The names go out alone and first, because the document entries refer to passengers by
    // number. With 12 entries the calls return the names, then 5, 5 and 2 entries, then an empty
    // text.
    if (!pending.nameEntry.empty()) {
        std::string name;
        // The swap empties the pending name entry, so the next call moves on to the document
        // entries.
        name.swap(pending.nameEntry);
        return name;
    }
    std::string batch;
    const size_t count = std::min(kEntriesPerBatch, pending.entries.size());
    for (size_t i = 0; i < count; ++i)
        batch += pending.entries[i];
    pending.entries.erase(pending.entries.begin(), pending.entries.begin() + static_cast<std::ptrdiff_t>(count));
    return batch;
}

std::vector<std::string> PassportRowsToStrings(const std::vector<PassportRow>& rows)
{
    std::vector<std::string> out;
    for (const auto& row : rows) {
        const PassengerDocInfo& d = row.doc;
        // Each row becomes two strings. Fields are written as they are, so a ';' inside one would
        // shift the fields after it when read back.
        out.push_back(std::to_string(row.passengerNo) + ";" + d.name + ";" + d.sex + ";" + d.nationality +
                      ";" + d.birthDate + ";");
        out.push_back(d.issuingCountry + ";" + d.documentNo + ";" + d.expiryDate);
    }
    return out;
}

std::vector<PassportRow> PassportRowsFromStrings(const std::vector<std::string>& strings)
{
    std::vector<PassportRow> rows;
    // Strings are read in pairs; a last one without a partner still makes a row, with its document
    // fields left empty.
    for (size_t i = 0; i < strings.size(); i += 2) {
        PassportRow row;
        std::string_view first = strings[i];
        // Slot 0 is the passenger number, which is converted separately, so its null pointer is
        // not used.
        std::string* fields[] = {nullptr, &row.doc.name, &row.doc.sex, &row.doc.nationality, &row.doc.birthDate};
        for (int f = 0; f < 5 && !first.empty(); ++f) {
            const size_t cut = first.find(';');
            const std::string_view piece = first.substr(0, cut);
            if (f == 0)
                row.passengerNo = std::atoi(std::string(piece).c_str());
            else
                *fields[f] = std::string(piece);
            // Without another ';' the rest becomes empty and ends the loop, so a short string
            // leaves the remaining fields at their defaults.
            first = cut == std::string_view::npos ? std::string_view() : first.substr(cut + 1);
        }
        if (i + 1 < strings.size()) {
            std::string_view second = strings[i + 1];
            size_t cut = second.find(';');
            row.doc.issuingCountry = std::string(second.substr(0, cut));
            if (cut != std::string_view::npos) {
                second = second.substr(cut + 1);
                cut = second.find(';');
                row.doc.documentNo = std::string(second.substr(0, cut));
                // The expiry date takes everything after the second ';'.
                if (cut != std::string_view::npos)
                    row.doc.expiryDate = std::string(second.substr(cut + 1));
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}
