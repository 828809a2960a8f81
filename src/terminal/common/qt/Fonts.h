#pragma once
// Fonts for painting code: a face at a pixel height, bold or normal, nothing else set.

#include <QFont>
#include <QString>

// `height` is in pixels; its sign is ignored (either way it is the character height),
// and 0 keeps the default size. Not italic, underlined or struck out.
QFont CreateSimpleFont(const QString& face, int height, bool bold);

// CreateSimpleFont with the face "Arial".
QFont CreateArialFont(int height, bool bold);

// The Chinese face names the interface asks for ("宋体", "新宋体", "微软雅黑" and their
// Latin names) exist on few Linux machines: this tells fontconfig to give a CJK font that
// is installed (Noto CJK or WenQuanYi Micro Hei) in their place, so the texts do not fall
// back to a Latin face. Call it once before the first font is used; false when fontconfig
// refused the rules.
bool InstallChineseFaceSubstitutes();
