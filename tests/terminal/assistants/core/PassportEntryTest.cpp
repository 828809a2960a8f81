/*
 * Follows typed passport rows from raw text to the entries sent to the host. A row of seven text
 * columns is checked by ValidatePassportRow, alone or through ValidateTickedRows, giving validated
 * passengers and numbered messages. The validated ones feed BuildPassportEntries, whose result is
 * either previewed whole or drained batch by batch. Rows start as the example row with a few
 * columns altered, so a failure points at those columns. The current time is passed in, because
 * the age rule depends on it.
 */
#include "terminal/assistants/core/PassportEntry.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The example row of the dialog.
PassportFields ExampleRow()
{
    // The order must match the kCol indexes: name, sex, nationality, birth, issuing country,
    // document number, expiry. The expiry lies before kToday and the row still passes, so an
    // expired passport alone raises no message.
    return {"li/si", "M", "CHN", "19900505", "CHN", "P123456789", "20200808"};
}

// Takes a calendar year and a month from 1 to 12, while std::tm wants years since 1900 and months
// from 0, hence the two subtractions.
std::time_t LocalTime(int year, int month, int day, int hour = 0)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    // A negative value lets mktime work out daylight saving time itself; 0 would give a time one
    // hour off on summer dates in zones that have it.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

const std::time_t kToday = LocalTime(2026, 12, 28, 9);

// Drops the validated list and the flag, so it suits tests that look at messages only. The row
// number is fixed at 1, which is why expected messages carry 1 in their third place.
std::vector<PassportMessage> Check(const PassportFields& row, std::time_t now = kToday)
{
    std::vector<PassengerDocInfo> validated;
    bool rowsValid = true;
    return ValidatePassportRow(1, row, validated, rowsValid, now);
}

// An empty messages list means the altered row must be accepted. A message reads as text id,
// second text id, passenger number, other passenger number; the last is 0 unless two rows are
// compared.
struct FieldCase {
    const char* name;
    int column;
    const char* text;
    std::vector<PassportMessage> messages;
};

class PassportField : public testing::TestWithParam<FieldCase> {};

TEST_P(PassportField, OneFieldChangedInTheExampleRow)
{
    const FieldCase& c = GetParam();
    PassportFields row = ExampleRow();
    row[static_cast<size_t>(c.column)] = c.text;
    std::vector<PassengerDocInfo> validated;
    bool rowsValid = true;
    EXPECT_EQ(ValidatePassportRow(1, row, validated, rowsValid, kToday), c.messages);
    // An incomplete row is only skipped; a failed check stops the rows that follow.
    EXPECT_EQ(rowsValid, c.messages.empty() || c.messages[0].id == 0);
    // A passing row adds exactly one passenger, and a refused or incomplete row adds none.
    EXPECT_EQ(validated.size(), c.messages.empty() ? 1u : 0u);
}

// Some rows pass one rule to reach another. "mi" is accepted as a sex despite its lower case, and
// is then refused because a holder born in 1990 is no infant in 2026. An expiry equal to the birth
// date is a real date but not a later one. A column of blanks counts as empty and gives id 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, PassportField,
    testing::Values(
        FieldCase{"NameTwoParts", kColName, " li / si ", {}},
        FieldCase{"NameThreeParts", kColName, "li/si/x", {{kMsgPassportNameBad, 0, 1, 0}}},
        FieldCase{"NameWithDigit", kColName, "li1/si", {{kMsgPassportNameBad, 0, 1, 0}}},
        FieldCase{"NameOnePart", kColName, "lisi/", {{kMsgPassportNameBad, 0, 1, 0}}},
        FieldCase{"SexInfantLowerCase", kColSex, "mi", {{kMsgPassportPassenger, kMsgPassportInfantTooOld, 1, 0}}},
        FieldCase{"SexUnknown", kColSex, "X", {{kMsgPassportSexBad, 0, 1, 0}}},
        FieldCase{"NationalityDigits", kColNationality, "CH1", {{kMsgPassportNationalityBad, 0, 1, 0}}},
        FieldCase{"BirthOnThe31st", kColBirthDate, "19900531", {}},
        FieldCase{"BirthThirtiethFebruary", kColBirthDate, "19900230", {{kMsgPassportBirthBad, 0, 1, 0}}},
        FieldCase{"BirthSevenCharacters", kColBirthDate, "1990053", {{kMsgPassportBirthBad, 0, 1, 0}}},
        FieldCase{"IssuerAnyLength", kColIssuingCountry, "chinese", {}},
        FieldCase{"DocumentWithoutDigit", kColDocumentNo, "PABCDEF", {{kMsgPassportDocumentBad, 0, 1, 0}}},
        FieldCase{"DocumentWithDash", kColDocumentNo, "P1234-56", {{kMsgPassportDocumentBad, 0, 1, 0}}},
        FieldCase{"ExpiryThirtiethFebruary", kColExpiryDate, "20200230", {{kMsgPassportExpiryBad, 0, 1, 0}}},
        FieldCase{"ExpiryEqualsBirth", kColExpiryDate, "19900505",
                  {{kMsgPassportWithText, kMsgPassportExpiryNotLater, 1, 0}}},
        FieldCase{"EmptyColumnIsIncomplete", kColIssuingCountry, "  ", {{0, 0, 1, 0}}}),
    [](const testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

TEST(PassportRow, EveryFailingFieldIsReportedInColumnOrder)
{
    // The name, sex, nationality and dates are bad too, but the empty fifth column makes the row
    // incomplete, and that single message replaces the others.
    const PassportFields row = {"li", "X", "C1", "19900230", "", "P1", "2020"};
    EXPECT_EQ(Check(row), (std::vector<PassportMessage>{{0, 0, 1, 0}}));  // an empty column first
    // "9" fills the empty column with a bad value, so now all seven columns are tested and each
    // adds its own id, 229 for the name up to 235 for the expiry.
    const PassportFields bad = {"li", "X", "C1", "19900230", "9", "P-1", "2020"};
    std::vector<uint32_t> ids;
    for (const auto& m : Check(bad))
        ids.push_back(m.id);
    EXPECT_EQ(ids, (std::vector<uint32_t>{229, 230, 231, 232, 233, 234, 235}));
}

// The limit is 730 days. At exactly 730 days both an infant and an adult code pass; one hour later
// the infant code fails, while 729 days and 23 hours still suits an infant. An adult code fails at
// 729 days.
TEST(PassportRow, AgeAgainstSexCountsTheHoursOfTheDay)
{
    struct Case {
        const char* sex;
        int days;
        int hour;
        std::vector<PassportMessage> messages;
    } cases[] = {
        {"MI", 731, 0, {{kMsgPassportPassenger, kMsgPassportInfantTooOld, 1, 0}}},
        {"M", 729, 0, {{kMsgPassportPassenger, kMsgPassportAdultTooYoung, 1, 0}}},
        {"FI", 730, 1, {{kMsgPassportPassenger, kMsgPassportInfantTooOld, 1, 0}}},
        {"MI", 730, 0, {}},
        {"F", 730, 0, {}},
        {"FI", 729, 23, {}},
    };
    for (const auto& c : cases) {
        PassportFields row = ExampleRow();
        row[kColSex] = c.sex;
        row[kColBirthDate] = "20240101";
        // The example's expiry in 2020 would precede this birth date and bring in the expiry
        // message, hiding the age result.
        row[kColExpiryDate] = "20300101";
        std::tm day{};
        day.tm_year = 2024 - 1900;
        day.tm_mon = 0;
        // This runs far past 31 on purpose: mktime carries the surplus into months and years. With
        // 731 days it is 732 January 2024, which becomes 1 January 2026, as 2024 has 366 days.
        day.tm_mday = 1 + c.days;
        day.tm_hour = c.hour;
        day.tm_isdst = -1;
        EXPECT_EQ(Check(row, std::mktime(&day)), c.messages) << c.sex << " at " << c.days << " days " << c.hour << "h";
    }
}

TEST(PassportRows, DuplicateNumbersFailAndLaterRowsAreStillTested)
{
    PassportFields first = ExampleRow(), second = ExampleRow(), incomplete = ExampleRow(), third = ExampleRow();
    second[kColName] = "wang/wu";
    // Differs from the first row's number only in the case of its letter, so the duplicate test
    // must ignore case.
    second[kColDocumentNo] = "p123456789";
    incomplete[kColSex] = "";
    third[kColDocumentNo] = "X1";
    third[kColSex] = "Q";

    // Messages number rows by their place in the ticked list, starting at 1, so the incomplete row
    // is 2 and the bad one 3.
    auto checked = ValidateTickedRows({first, incomplete, third}, kToday);
    EXPECT_EQ(checked.validated.size(), 1u);  // the incomplete row does not clear the flag, a bad field does
    EXPECT_EQ(checked.messages, (std::vector<PassportMessage>{{0, 0, 2, 0}, {kMsgPassportSexBad, 0, 3, 0}}));

    // Row 3 is reported against row 1 and not row 2, because the refused second row never joined
    // the validated passengers.
    checked = ValidateTickedRows({first, second, ExampleRow()}, kToday);
    EXPECT_EQ(checked.validated.size(), 1u);
    EXPECT_EQ(checked.messages, (std::vector<PassportMessage>{{kMsgPassportDuplicate, 0, 2, 1},
                                                              {kMsgPassportDuplicate, 0, 3, 1}}));

    // With its own number the last row passes, although an incomplete row stands before it. It
    // becomes the second validated passenger, and its birth date is already in host form.
    second[kColDocumentNo] = "G1";
    checked = ValidateTickedRows({first, incomplete, second}, kToday);
    ASSERT_EQ(checked.validated.size(), 2u);
    EXPECT_EQ(checked.validated[1].name, "wang/wu");
    EXPECT_EQ(checked.validated[1].birthDate, "05MAY90");
}

TEST(PassportMessages, TextsAreFilledFromTheLanguageTable)
{
    const std::map<uint32_t, std::string> table = {
        {229, "N%d bad"}, {236, "P%d"}, {247, "too old"}, {237, "P%d same as P%d"}, {238, "P%d %s"}, {250, "late"}};
    // at() throws for an id outside the table. Id 0 has no entry there, so the incomplete text has
    // to come from the formatter without a lookup.
    auto text = [&](uint32_t id) { return table.at(id); };
    EXPECT_EQ(FormatPassportMessage({0, 0, 3, 0}, text), "Passenger3 is informationally incomplete!");
    EXPECT_EQ(FormatPassportMessage({229, 0, 2, 0}, text), "N2 bad");
    // Text 236 has no slot for a second text, so that is appended directly, without a blank. Text
    // 238 has %s and takes it there.
    EXPECT_EQ(FormatPassportMessage({236, 247, 4, 0}, text), "P4too old");
    EXPECT_EQ(FormatPassportMessage({237, 0, 5, 1}, text), "P5 same as P1");
    EXPECT_EQ(FormatPassportMessage({238, 250, 6, 0}, text), "P6 late");
}

TEST(PassportDate, TypedDatesBecomeHostDates)
{
    std::string out = "kept";
    EXPECT_TRUE(PassportDateToHostDate(" 19900505 ", out));
    EXPECT_EQ(out, "05MAY90");
    EXPECT_TRUE(PassportDateToHostDate("20000229", out));
    EXPECT_EQ(out, "29FEB00");
    // Reset so that the loop can show that a refused date leaves the output untouched. The bad
    // inputs include a letter O among the digits and a month 13.
    out = "kept";
    for (const char* bad : {"19900230", "1990053", "199005051", "1990O505", "", "19901305"})
        EXPECT_FALSE(PassportDateToHostDate(bad, out)) << bad;
    EXPECT_EQ(out, "kept");
}

// Uses EXPECT because ASSERT needs a function returning void. The fallback to an empty record
// keeps a failed check from indexing an empty vector.
PassengerDocInfo Validated(const PassportFields& row)
{
    auto checked = ValidateTickedRows({row}, kToday);
    EXPECT_EQ(checked.validated.size(), 1u);
    return checked.validated.empty() ? PassengerDocInfo{} : checked.validated[0];
}

TEST(PassportEntries, TheExampleRowGivesTheDocsEntry)
{
    EXPECT_EQ(BuildSsrDocsEntry("CA", Validated(ExampleRow()), 1),
              "SSR:DOCS CA HK1 P/CHN/P123456789/CHN/05MAY90/M/08AUG20/li/si/P1\r\n");
    EXPECT_EQ(BuildSsrDocsEntry("  ", Validated(ExampleRow()), 1), "");
}

// Each i gives its own document number, for example G1002 for 2; with equal numbers the later rows
// would be refused as duplicates.
PassportFields Passenger(const std::string& name, int i)
{
    PassportFields row = ExampleRow();
    row[kColName] = name;
    row[kColDocumentNo] = "G" + std::to_string(1000 + i);
    return row;
}

TEST(PassportEntries, TickedRowsAreNumberedInTurnPerAirlineAscending)
{
    // Grid rows 2 and 5 ticked: the dialog hands only those.
    const auto checked = ValidateTickedRows({Passenger("zhang/san", 2), Passenger("li/si", 5)}, kToday);
    // The repeated CA counts once and the codes come out sorted, CA before MU. Two passengers
    // times two airlines make four entries, grouped by passenger.
    const auto built = BuildPassportEntries(checked.validated, AirlineSetOf("MU|CA|CA"));
    EXPECT_EQ(built.nameEntry, "NM 1zhang/san 1li/si");
    ASSERT_EQ(built.entries.size(), 4u);
    EXPECT_EQ(built.entries[0], "SSR:DOCS CA HK1 P/CHN/G1002/CHN/05MAY90/M/08AUG20/zhang/san/P1\r\n");
    EXPECT_EQ(built.entries[1], "SSR:DOCS MU HK1 P/CHN/G1002/CHN/05MAY90/M/08AUG20/zhang/san/P1\r\n");
    EXPECT_EQ(built.entries[2].substr(0, 12), "SSR:DOCS CA ");
    EXPECT_NE(built.entries[3].find("/li/si/P2\r\n"), std::string::npos);
    EXPECT_EQ(PassportPreviewText(built), "\r\nNM 1zhang/san 1li/si\r\n" + built.entries[0] + built.entries[1] +
                                              built.entries[2] + built.entries[3]);
    EXPECT_EQ(AirlineSetOf(""), std::vector<std::string>{});
}

TEST(PassportEntries, LongNamesGoOnANewLineAndBatchesComeFiveAtATime)
{
    std::vector<PassportFields> rows;
    const std::string longName = "abcdefghijklmnopqrst/abcdefghijklmnopqrst";  // 41 characters
    for (int i = 0; i < 7; ++i)
        rows.push_back(Passenger(i < 2 ? longName : "li/si", i));
    auto built = BuildPassportEntries(ValidateTickedRows(rows, kToday).validated, {"CA"});
    // "NM" + " 1" + 41 = 45; 45 + 41 passes 77.
    EXPECT_EQ(built.nameEntry, "NM 1" + longName + "\r\n- 1" + longName + " 1li/si 1li/si 1li/si 1li/si 1li/si");
    ASSERT_EQ(built.entries.size(), 7u);

    // Copied first because each take advances the state kept in built. The name entry goes out
    // alone, then five entries, then the remaining two, and after that an empty string.
    const auto entries = built.entries;
    EXPECT_EQ(TakeNextPassportBatch(built), "NM 1" + longName + "\r\n- 1" + longName + " 1li/si 1li/si 1li/si 1li/si 1li/si");
    EXPECT_EQ(TakeNextPassportBatch(built), entries[0] + entries[1] + entries[2] + entries[3] + entries[4]);
    EXPECT_EQ(TakeNextPassportBatch(built), entries[5] + entries[6]);
    EXPECT_EQ(TakeNextPassportBatch(built), "");

    EXPECT_EQ(BuildPassportEntries({}, {"CA"}).nameEntry, "");
}

TEST(PassportHistoryRows, NineRowsComeBackAsTyped)
{
    std::vector<PassportRow> rows;
    // Even rows have no name, so the round trip also proves that an empty field keeps its place
    // between the separators.
    for (int n = 1; n <= 9; ++n)
        rows.push_back({n, {n % 2 ? "li/si" : "", "M", "CHN", "1990050" + std::to_string(n), "CHN", "P12", "20300808"}});
    // Each row becomes two strings: the number with the first four fields and a closing semicolon,
    // then the last three fields. Nine rows therefore give 18.
    const auto strings = PassportRowsToStrings(rows);
    ASSERT_EQ(strings.size(), 18u);
    EXPECT_EQ(strings[0], "1;li/si;M;CHN;19900501;");
    EXPECT_EQ(strings[1], "CHN;P12;20300808");
    const auto back = PassportRowsFromStrings(strings);
    ASSERT_EQ(back.size(), 9u);
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(back[i].passengerNo, rows[i].passengerNo);
        EXPECT_EQ(PassportRowsToStrings({back[i]}), PassportRowsToStrings({rows[i]}));
    }
    // A pair cut short keeps what it has.
    const auto shortRows = PassportRowsFromStrings({"3;wang/wu;F"});
    ASSERT_EQ(shortRows.size(), 1u);
    EXPECT_EQ(shortRows[0].passengerNo, 3);
    EXPECT_EQ(shortRows[0].doc.sex, "F");
    EXPECT_EQ(shortRows[0].doc.expiryDate, "");
}

} // namespace
