#pragma once
// What an availability reply holds: the header's city pair and date, the numbered options
// with their flights and classes, and the runs of screen cells that the terminal view makes
// clickable. Plain copyable records; the web-terminal availability reader shares AvFlight.

#include "terminal/colorscreen/core/ColorRef.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace colorscreen {

struct AvClassEntry {
    std::string cls;   // one letter, or a letter and a digit for a sub-class ("M1")
    char availability; // as shown right after the class: a digit, "A" or another letter
};

// One flight. The reply parsers fill only the classes; the texts and the meal belong to the
// web-terminal availability reader.
struct AvFlight {
    std::string flightNo;
    std::string spare1;
    std::string departure;
    std::string arrival;
    std::string flightDate;
    std::string departureTime;
    std::string spare2;
    std::string arrivalTime;
    std::string planeType;
    char meal = '\0';
    std::list<AvClassEntry> classes;
};

struct AvOption {
    int32_t number = 0;           // as shown in column 0
    std::vector<AvFlight> flights; // a connection is several flights, in screen order
};

// Kinds of a clickable region.
enum AvRegionKind : int16_t {
    kRegionShowOnly = 0, // a class that cannot be booked: shown in its colour only
    kRegionButton = 2,   // a command button: the view upper-cases the command and enters it
    kRegionSellClass = 4, // a bookable class: the view puts the seat count into "%d"
};

// The longest command of a region (its stored field is 256 bytes, written with a limit of 255
// including the terminating zero).
constexpr size_t kRegionCommandMax = 254;

struct AvClickRegion {
    int32_t optionNo = 0;    // 0 for page buttons
    int32_t flightIndex = 0; // 1-based within the option; 0 for page buttons
    int32_t row = 0;         // 0-23
    int32_t col = 0;         // first cell
    int32_t length = 0;      // cells
    int16_t kind = kRegionShowOnly;
    ColorRef color;
    std::string command;
};

struct AvParseResult {
    std::string from;        // three letters from the header
    std::string to;
    int32_t date = -1;       // yyyymmdd, or -1 when the header date does not parse
    std::vector<AvOption> options;
    std::list<AvClickRegion> regions; // in the order found; page buttons last
};

} // namespace colorscreen
