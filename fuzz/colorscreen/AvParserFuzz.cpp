// Any screen through both availability parsers: every region lies inside one row, each class
// has its region, options are numbered 1, 2, 3 ..., and the parse writes nothing but the two
// page texts onto the entry row.
#include "peers/ScreenFixture.h"
#include "terminal/colorscreen/core/AvParser.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

using namespace colorscreen;

void Check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

void ParseAndCheck(IAvParser& parser, const std::string& bytes, const std::string& up, const std::string& down)
{
    inputengine::ScreenText screen;
    std::memcpy(screen.cells, bytes.data(), sizeof screen.cells);
    parser.SetPageTexts(up, down);
    const std::unique_ptr<AvParseResult> result = parser.Parse(screen);
    Check(result != nullptr);

    size_t classes = 0;
    int number = 0;
    for (const AvOption& option : result->options) {
        Check(option.number == ++number);
        for (const AvFlight& flight : option.flights) {
            classes += flight.classes.size();
        }
    }
    size_t sellRegions = 0;
    size_t buttons = 0;
    int buttonRow = -1;
    for (const AvClickRegion& r : result->regions) {
        Check(r.row >= 0 && r.row < inputengine::kRows && r.col >= 0 && r.length > 0 &&
              r.col + r.length <= inputengine::kColumns);
        Check(r.command.size() <= kRegionCommandMax);
        if (r.kind == kRegionButton) {
            ++buttons;
            buttonRow = r.row;
            Check(r.col > 0 && (r.command == "pb" || r.command == "pn"));
        } else {
            Check(buttons == 0); // page buttons come last
            Check(r.kind == kRegionSellClass || r.kind == kRegionShowOnly);
            Check(r.optionNo >= 1 && r.optionNo <= number && r.flightIndex >= 1);
            ++sellRegions;
        }
    }
    Check(sellRegions == classes);
    Check(buttons == 0 || buttons == 2);

    for (int row = 0; row < inputengine::kRows; ++row) {
        const size_t offset = static_cast<size_t>(row) * inputengine::kColumns;
        if (std::memcmp(screen.cells + offset, bytes.data() + offset, inputengine::kColumns) == 0) {
            continue;
        }
        // Only a blank entry row gets written, and only with the two texts.
        Check(row == buttonRow);
        std::string expected = "\x10" + std::string(inputengine::kColumns - 1, ' ');
        const size_t upCol = inputengine::kColumns - 1 - up.size() - down.size();
        expected.replace(upCol, up.size(), up);
        expected.replace(upCol + up.size() + 1, down.size(), down);
        Check(std::string_view(screen.cells + offset, inputengine::kColumns) == expected);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes =
        testsupport::DecodeScreenFixture(std::string_view(reinterpret_cast<const char*>(data), size));
    CAvParser av;
    ParseAndCheck(av, bytes, "\xA1\xBE\xC7\xB0\xD2\xBB\xD2\xB3\xA1\xBF", "\xA1\xBE\xBA\xF3\xD2\xBB\xD2\xB3\xA1\xBF");
    CAvhParser avh;
    ParseAndCheck(avh, bytes, "[Page up]", "[Page down]");
    // Texts too long for the row give no buttons and no write.
    CAvParser longTexts;
    ParseAndCheck(longTexts, bytes, std::string(40, 'U'), std::string(39, 'D'));
    return 0;
}
