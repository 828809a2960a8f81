#include "inputengine/Kavlo.h"

#include "codetables/CityCode.h"
#include "codetables/KavloGlyph.h"
#include "codetables/PinYin.h"
#include "inputengine/PinyinTable.h"
#include "inputengine/ScreenEngine.h"
#include "platform/Locale.h"

#include <memory>

namespace {

using namespace inputengine;

// The tables the engine reads: filled once while the library loads, only read afterwards.
struct LoadedTables {
    LoadedTables()
        : pinYin(std::make_unique<PinYinBlock>()), cities(std::make_unique<CityCodeBlock>())
    {
        vGetPinYin(pinYin.get());
        *cities = CityCodeBlock{}; // records after the file's last line must read as empty
        cityLoaded = bGetPrtCityCode(cities.get()) == 1;
    }

    EngineTables Tables() const
    {
        EngineTables tables;
        tables.pinyin.block = pinYin.get();
        tables.pinyin.ofCode = PinyinOfCode;
        tables.cities = cityLoaded ? cities.get() : nullptr;
        tables.traditional = platform::IsTraditionalChineseSystem();
        return tables;
    }

    std::unique_ptr<PinYinBlock> pinYin;
    std::unique_ptr<CityCodeBlock> cities;
    bool cityLoaded = false;
};

const LoadedTables theTables;

} // namespace

extern "C" {

int CtrlKeyFunc(ScreenSet* set, KeyEvent* event, TransmitFrame* frame)
{
    if (!set || !event)
        return 0;
    return ApplyKeyEvent(*set, *event, frame, theTables.Tables());
}

int CtrlInputFrameFunc(ScreenSet* set, const unsigned char* frame, int length)
{
    if (!set)
        return 0;
    return PaintHostFrame(*set, frame, length, theTables.Tables());
}

int KavloCityTableLoaded()
{
    return theTables.cityLoaded ? 1 : 0;
}

}
