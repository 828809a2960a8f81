#include "terminal/common/qt/Fonts.h"

#include <cstdlib>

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
