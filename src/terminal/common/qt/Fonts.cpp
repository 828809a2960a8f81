#include "terminal/common/qt/Fonts.h"

#include <cstdlib>
#include <fontconfig/fontconfig.h>
#include <string>

QFont CreateSimpleFont(const QString& face, int height, bool bold)
{
    QFont font; // the application's default size stands for a height of 0
    font.setFamily(face);
    if (height != 0) {
        font.setPixelSize(std::abs(height));
    }
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

QFont CreateArialFont(int height, bool bold)
{
    return CreateSimpleFont(QStringLiteral("Arial"), height, bold);
}

bool InstallChineseFaceSubstitutes()
{
    // A Song (serif) face asked for gets a serif CJK font where one is installed; every
    // name ends at WenQuanYi Micro Hei, which the install script brings. Fontconfig takes
    // one family per alias.
    struct Face {
        const char* name;
        const char* prefer;
    };
    static constexpr const char* kSong =
        "<family>Noto Serif CJK SC</family><family>WenQuanYi Micro Hei</family>"
        "<family>Noto Sans CJK SC</family>";
    static constexpr const char* kHei = "<family>Noto Sans CJK SC</family><family>WenQuanYi Micro Hei</family>";
    static constexpr Face kFaces[] = {{"宋体", kSong},  {"新宋体", kSong},         {"SimSun", kSong},
                                      {"NSimSun", kSong}, {"微软雅黑", kHei}, {"Microsoft YaHei", kHei}};
    static const bool installed = [] {
        std::string rules = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n";
        for (const Face& face : kFaces) {
            rules += std::string("<alias binding=\"same\"><family>") + face.name + "</family><prefer>" + face.prefer +
                     "</prefer></alias>\n";
        }
        rules += "</fontconfig>\n";
        return FcInit() && FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(),
                                                          reinterpret_cast<const FcChar8*>(rules.c_str()),
                                                          FcTrue) == FcTrue;
    }();
    return installed;
}
