#pragma once
// The passport dialog's work without a window: the checks of a passenger's travel document
// with their message ids, the host's date form, the "SSR:DOCS" entry, the name entry and the
// entry list built for the PNR's airlines, the batches the dialog sends, and the rows of the
// passport history as the application stores them. GBK texts; no state; any thread.

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// One passenger's travel document. In the dialog's validated list the two dates hold the
// host form DDMMMYY and the other fields the text as typed.
struct PassengerDocInfo {
    std::string name;
    std::string sex;
    std::string nationality;
    std::string birthDate;
    std::string issuingCountry;
    std::string documentNo;
    std::string expiryDate;
};

// One grid row kept in the passport history: the row number (1-9) and its trimmed texts,
// dates as typed (YYYYMMDD).
struct PassportRow {
    int passengerNo = 0;
    PassengerDocInfo doc;
};

// The grid's columns, in the order of the edits and of the checks.
enum PassportColumn : int {
    kColName, kColSex, kColNationality, kColBirthDate, kColIssuingCountry, kColDocumentNo,
    kColExpiryDate, kPassportColumnCount
};
using PassportFields = std::array<std::string, kPassportColumnCount>;

// String ids of the dialog's messages.
constexpr uint32_t kMsgPassportNameBad = 229;       // "旅客%d姓名输入有误，请检查"
constexpr uint32_t kMsgPassportSexBad = 230;
constexpr uint32_t kMsgPassportNationalityBad = 231;
constexpr uint32_t kMsgPassportBirthBad = 232;
constexpr uint32_t kMsgPassportIssuerBad = 233;
constexpr uint32_t kMsgPassportDocumentBad = 234;
constexpr uint32_t kMsgPassportExpiryBad = 235;
constexpr uint32_t kMsgPassportPassenger = 236;     // "旅客%d", before 247 or 248
constexpr uint32_t kMsgPassportDuplicate = 237;     // "旅客%d与旅客%d证件号重复，请重新输入"
constexpr uint32_t kMsgPassportWithText = 238;      // "旅客%d %s", around 250 or 251
constexpr uint32_t kMsgPassportInfantTooOld = 247;
constexpr uint32_t kMsgPassportAdultTooYoung = 248;
constexpr uint32_t kMsgPassportExpiryNotLater = 250;
constexpr uint32_t kMsgPassportDatesUnreadable = 251;
constexpr uint32_t kMsgPnrNoSegments = 171;         // "请确认PNR中的航段信息是否正确."
constexpr uint32_t kMsgPnrNoAirline = 172;
constexpr uint32_t kMsgPassportSending = 173;       // "指令生成处理中..."
constexpr uint32_t kMsgPassportWorking = 400;       // "指令处理中..."
constexpr std::string_view kPassportIncompleteText = "Passenger%d is informationally incomplete!";
constexpr std::string_view kPassportNoTickText = "Please tick some of valid passengers!";

// A message of the checks: `id` 0 is the fixed incomplete-row text. 236 is followed by
// `detailId`; 238 takes `detailId`'s text for its "%s". `other` is 237's second passenger.
struct PassportMessage {
    uint32_t id = 0;
    uint32_t detailId = 0;
    int passenger = 0;
    int other = 0;
    bool operator==(const PassportMessage&) const = default;
};

// The message as shown, its texts taken from `text` (a string id -> GBK format text).
std::string FormatPassportMessage(const PassportMessage& message,
                                  const std::function<std::string(uint32_t)>& text);

// The single checks, each on the edit's text as typed.
bool IsPassportNameGood(std::string_view name);          // two '/' parts of ASCII letters
bool IsPassportSexGood(std::string_view sex);            // F, M, FI or MI, any case
bool IsPassportCountryGood(std::string_view country);    // ASCII letters, any length
bool IsPassportDocumentNoGood(std::string_view number);  // letters and digits, one digit at least

// Typed "YYYYMMDD" (trimmed) -> "DDMMMYY" in `out`; false, `out` unchanged, when it is not a
// calendar date of exactly eight characters.
bool PassportDateToHostDate(std::string_view typed, std::string& out);

// "SSR:DOCS <airline> HK1 P/<issuer>/<number>/<nationality>/<birth>/<sex>/<expiry>/<name>/P<n>"
// and CR LF; empty when the airline, trimmed, is empty.
std::string BuildSsrDocsEntry(std::string_view airline, const PassengerDocInfo& doc, int passengerNo);

// Checks one ticked row numbered `passengerNo` against the rows validated so far and appends
// it to `validated` when it passes and `rowsValid` is still set. A check that fails clears
// `rowsValid` (a row with a missing field, a field of blanks only, does not). `now` is the
// clock the age is counted against. The messages, in the order shown.
std::vector<PassportMessage> ValidatePassportRow(int passengerNo, const PassportFields& fields,
                                                 std::vector<PassengerDocInfo>& validated,
                                                 bool& rowsValid, std::time_t now);

// The ticked grid rows from the top, numbered 1, 2, ... in that order.
struct PassportValidation {
    std::vector<PassengerDocInfo> validated;
    std::vector<PassportMessage> messages;
};
PassportValidation ValidateTickedRows(const std::vector<PassportFields>& tickedRows, std::time_t now);

// The airline codes of the PNR's segments ("CA|MU|CA") each once, ascending.
std::vector<std::string> AirlineSetOf(std::string_view segmentAirlines);

// The name entry ("NM 1<name> 1<name>...", lines past 77 characters going on "- 1<name>",
// lines joined by CR LF) and, per passenger, one "SSR:DOCS" entry per airline of the set.
struct PassportEntries {
    std::string nameEntry;
    std::vector<std::string> entries;
};
PassportEntries BuildPassportEntries(const std::vector<PassengerDocInfo>& validated,
                                     const std::vector<std::string>& airlines);

// The preview's text: CR LF and the name entry, CR LF and the entries, each part when present.
std::string PassportPreviewText(const PassportEntries& built);

// The next entry to type: the name entry first (emptied), then the first five entries (or
// fewer) joined, removed from the list. Empty when all were sent.
std::string TakeNextPassportBatch(PassportEntries& pending);

// The rows as the history stores them, two strings a row: "n;name;sex;nationality;birth;" and
// "issuer;number;expiry"; and back (the second string of a pair may be missing).
std::vector<std::string> PassportRowsToStrings(const std::vector<PassportRow>& rows);
std::vector<PassportRow> PassportRowsFromStrings(const std::vector<std::string>& strings);
