/*
 * Checks how a found record is cut into the text pieces of one list row, and which piece is marked
 * as the match. Each test searches a list read from the fixture files, then hands the first
 * record, the filter and the language flag to the row function. Left pieces are listed from the
 * left edge inwards and right pieces from the right edge inwards, so a name on the right that is
 * split comes out back to front.
 */
#include "terminal/fares/core/CityListRows.h"

#include "platform/Text.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

std::string Gbk(const char* utf8) { return platform::Utf8ToGbk(utf8); }

// The GBK fixture lists in a program folder of the test's own.
class CityListRows : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string program = testsupport::UseTempProgramFolder();
        const std::string fixtures = testsupport::SourceDir() + "/tests/terminal/fares/fixtures/";
        for (const char* name : {"airports.txt", "AirLine.txt"}) {
            // Without an overwrite option copy_file throws if the target exists, so the folder
            // must not hold these lists yet.
            std::filesystem::copy_file(fixtures + name, program + "/" + name);
        }
        // Comes after the copy, so that a test works with these files and not with lists an
        // earlier test loaded.
        ResetAirportListsForTests();
    }
    // The first record a search for `text` finds.
    const TAirportInfo& First(CAirportList& list, const std::string& text)
    {
        const std::vector<TAirportInfo*>* found = list.Search(text);
        EXPECT_TRUE(found && !found->empty()) << text;
        return *found->front();
    }
};

TEST_F(CityListRows, ExactCodeDrawsTheCodeInTheMatchColourAndNamesPlain)
{
    CAirportList airports(kAirportListAirports);
    const TAirportInfo& pek = First(airports, "PEK");
    const CityRowPieces row = AirportRowPieces(pek, "PEK", false);
    EXPECT_EQ(row.left, (std::vector<RowPiece>{{" PEK  ", true}, {Gbk("北京首都"), false}}));
    EXPECT_EQ(row.right, (std::vector<RowPiece>{{"beijing capital international ", false}}));
    // The English interface leaves the Chinese name out.
    EXPECT_EQ(AirportRowPieces(pek, "PEK", true).left, (std::vector<RowPiece>{{" PEK  ", true}}));
}

TEST_F(CityListRows, PartOfTheChineseNameOrTheEnglishNameIsTheMatch)
{
    CAirportList airports(kAirportListAirports);
    const TAirportInfo& chinese = First(airports, Gbk("北京"));
    // The four characters of the name are cut behind the match, and the code loses its mark
    // because the filter is not the code.
    CityRowPieces row = AirportRowPieces(chinese, Gbk("北京"), false);
    EXPECT_EQ(row.left, (std::vector<RowPiece>{{" PEK  ", false}, {Gbk("北京"), true}, {Gbk("首都"), false}}));
    // In English the part after the match is left out.
    EXPECT_EQ(AirportRowPieces(chinese, Gbk("北京"), true).left,
              (std::vector<RowPiece>{{" PEK  ", false}, {Gbk("北京"), true}}));

    const TAirportInfo& english = First(airports, "pudo");
    // The filter is in capitals and still matches the lower-case name; the marked piece keeps the
    // record's own spelling, "pudo".
    row = AirportRowPieces(english, "PUDO", false);
    EXPECT_EQ(row.left, (std::vector<RowPiece>{{" PVG  ", false}, {Gbk("上海浦东"), false}}));
    // From the right edge: the part after the match, the match, the part before it.
    EXPECT_EQ(row.right, (std::vector<RowPiece>{{"ng international ", false}, {"pudo", true}, {"shanghai ", false}}));

    // A match in neither name (the initials) marks nothing.
    const TAirportInfo& initials = First(airports, "bj");
    row = AirportRowPieces(initials, "BJ", false);
    for (const RowPiece& piece : row.left) {
        EXPECT_FALSE(piece.match) << piece.text;
    }
}

TEST_F(CityListRows, AirlineRowsMarkTheCodeOrTheFilterInTheName)
{
    CAirportList airlines(kAirportListAirlines);
    const TAirportInfo& mu = First(airlines, "MU");
    CityRowPieces row = AirlineRowPieces(mu, "MU", false);
    EXPECT_EQ(row.left, (std::vector<RowPiece>{{" MU  ", true}}));
    EXPECT_EQ(row.right, (std::vector<RowPiece>{{Gbk("中国东方航空 "), false}}));
    // The flag swaps the Chinese name for the English one, still as a single piece on the right.
    EXPECT_EQ(AirlineRowPieces(mu, "MU", true).right, (std::vector<RowPiece>{{"China Eastern ", false}}));

    row = AirlineRowPieces(mu, Gbk("东方"), false);
    EXPECT_EQ(row.left, (std::vector<RowPiece>{{" MU  ", false}}));
    // The name with its trailing space is cut around the filter and listed from the right: the
    // rest with the space, the match, then the front.
    EXPECT_EQ(row.right, (std::vector<RowPiece>{{Gbk("航空 "), false}, {Gbk("东方"), true}, {Gbk("中国"), false}}));
}

} // namespace
