#pragma once
// Fonts for painting code: a face at a pixel height, bold or normal, nothing else set.

#include <QFont>
#include <QString>

// `height` is in pixels; its sign is ignored (either way it is the character height),
// and 0 keeps the default size. Not italic, underlined or struck out.
QFont CreateSimpleFont(const QString& face, int height, bool bold);

// CreateSimpleFont with the face "Arial".
QFont CreateArialFont(int height, bool bold);
