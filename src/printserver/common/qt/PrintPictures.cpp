/*
 * Decodes the built-in picture bytes into Qt pixmaps and icons; an unknown id or undecodable bytes
 * give a null pixmap and so an empty icon.
 */
#include "printserver/common/qt/PrintPictures.h"

QPixmap PrintPicture(int id)
{
    const std::span<const unsigned char> bytes = PrintPictureBytes(id);
    QPixmap picture;
    if (!bytes.empty()) {
        picture.loadFromData(bytes.data(), static_cast<uint>(bytes.size()));
    }
    return picture;
}

QIcon PrintIcon(int id)
{
    const QPixmap picture = PrintPicture(id);
    return picture.isNull() ? QIcon() : QIcon(picture);
}
