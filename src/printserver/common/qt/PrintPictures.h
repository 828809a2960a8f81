#pragma once
// The print programs' pictures by resource id, drawn at build time from the icon theme:
// icons 128 (program), 145 (notification area), 146 (error, link down), 147 (ready, link up),
// 148 (printing); the tray menu's bitmaps 129 (hide), 138 (show), 141 (about), 142 (exit).

#include <QIcon>
#include <QPixmap>

#include <span>

// The picture file's bytes (PNG or BMP); empty for an unknown id.
std::span<const unsigned char> PrintPictureBytes(int id);

// The picture decoded; null for an unknown id.
QPixmap PrintPicture(int id);
QIcon PrintIcon(int id);
