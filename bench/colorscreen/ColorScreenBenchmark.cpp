// A full availability screen of objects (10 flights of 10 classes, each clickable) shown by
// the terminal screen control: parsed and painted offscreen into an image. The baseline is
// pugixml reading the same message.
#include "BenchRatios.h"

#include "terminal/colorscreen/core/ColorRef.h"
#include "terminal/colorscreen/core/ScreenObjects.h"
#include "terminal/colorscreen/core/TdeScreenMessage.h"
#include "terminal/colorscreen/core/TdeText.h"
#include "terminal/colorscreen/tdecontrol/TdeScreenControl.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <QApplication>
#include <QImage>

#include <cstdio>
#include <memory>
#include <string>

namespace {

const bool kRatio = kavlobench::AddRatio("PugixmlParse", "DisplayAvScreen", "a figure to read");
const bool kReadRatio = kavlobench::AddRatio("PugixmlParse", "ReadAvScreen", "a figure to read");

QApplication& App()
{
    static int argc = 1;
    static char name[] = "ColorScreenBenchmark";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static QApplication app(argc, argv);
    return app;
}

std::string AvScreen()
{
    using colorscreen::ColorText;
    const ColorText link = ColorText::FromColorRef(colorscreen::ColorRef::FromRgb(0x00, 0xFF, 0xFF));
    const ColorText grey = ColorText::FromColorRef(colorscreen::ColorRef(0xC4C4C4));
    std::string objects = colorscreen::MakeSelectableObject(1, 1, grey, "12DEC(MON) PEKSHA DIRECT ONLY");
    static const char kClasses[] = "FAYBMHKLQG";
    for (int flight = 0; flight < 10; ++flight) {
        const int row = 2 + flight * 2;
        char number[16];
        std::snprintf(number, sizeof number, "CA%04d", 1501 + flight);
        objects += colorscreen::MakeSelectableClickObject(row, 1, link, number, std::string("SD:") + number);
        objects += colorscreen::MakeSelectableObject(row, 9, grey, "DS# PEKSHA 0800 1010 33L 0^C  E");
        for (int c = 0; c < 10; ++c) {
            const std::string seat = std::string(1, kClasses[c]) + "A";
            objects += colorscreen::MakeSelectableClickObject(row + 1, 9 + c * 4, link, seat,
                                                              "SD" + std::to_string(flight + 1) + seat.substr(0, 1) + "1");
        }
    }
    std::string message = colorscreen::WrapTdeXmlData(objects);
    colorscreen::EscapeTdeControlChars(message);
    return message;
}

void DisplayAvScreen(benchmark::State& state)
{
    App();
    const std::string message = AvScreen();
    colorscreen::TdeScreenControl control;
    control.resize(control.sizeHint());
    QImage image(control.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        control.DisplayMessage(message);
        control.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * message.size()));
}
BENCHMARK(DisplayAvScreen);

// The reading alone, for comparison with the whole display.
void ReadAvScreen(benchmark::State& state)
{
    const std::string message = AvScreen();
    for (auto _ : state) {
        colorscreen::TdeScreenMessage screen;
        benchmark::DoNotOptimize(colorscreen::ParseTdeScreenMessage(message, screen));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * message.size()));
}
BENCHMARK(ReadAvScreen);

void PugixmlParse(benchmark::State& state)
{
    const std::string message = AvScreen();
    for (auto _ : state) {
        pugi::xml_document document;
        benchmark::DoNotOptimize(document.load_buffer(message.data(), message.size()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * message.size()));
}
BENCHMARK(PugixmlParse);

} // namespace
