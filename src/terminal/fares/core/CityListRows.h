#pragma once
// The pieces of one row of the city and airline pick list: which texts are drawn from the
// left, which from the right edge, and which of them in the match colour. Texts are GBK.
// No state; any thread.

#include "terminal/common/AirportList.h"

#include <string>
#include <string_view>
#include <vector>

struct RowPiece {
    std::string text;
    bool match = false;   // drawn in the match colour
    bool operator==(const RowPiece&) const = default;
};

struct CityRowPieces {
    std::vector<RowPiece> left;    // left to right, each after the one before
    std::vector<RowPiece> right;   // from the right edge leftwards: the first is rightmost
};

// The Chinese name a row shows: an airport's short name, an airline's name.
const std::string& ChineseNameOf(const TAirportInfo& record, AirportListKind kind);
// The name a picked record shows in its field: the English name in the English interface.
const std::string& DisplayNameOf(const TAirportInfo& record, AirportListKind kind, bool english);

// An airport row against the filter text (upper case); the match piece comes from the
// record's marks of the last search.
CityRowPieces AirportRowPieces(const TAirportInfo& record, std::string_view filter, bool english);
// An airline row against the filter text.
CityRowPieces AirlineRowPieces(const TAirportInfo& record, std::string_view filter, bool english);
