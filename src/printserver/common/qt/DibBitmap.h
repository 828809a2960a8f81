#pragma once
// CDibBitmap: a picture read from a BMP file, with its dimensions, for the splash window and
// the ticket preview. The file's header fields are checked against the file's size before
// Qt's BMP reader decodes it, so a truncated or lying file loads nothing. Plain value; any
// thread (it holds a QImage, not a QPixmap).

#include <QImage>
#include <QSize>

#include <string>

class CDibBitmap {
public:
    // Largest width or height taken; a larger picture is refused before it is decoded.
    static constexpr int kMaxSide = 16384;

    // Reads the file (path in GBK, as the configuration gives it). False, and the bitmap
    // left empty, for a missing file, a file that is not a BMP or one whose header does
    // not fit its size.
    bool LoadFromFile(const std::string& path);

    bool IsNull() const { return m_image.isNull(); }
    const QImage& Image() const { return m_image; }
    QSize Size() const { return m_image.size(); }
    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }

private:
    QImage m_image;
};

// The header check alone, on a whole file's bytes: true when the file header, the info
// header, the colour table and the pixel data all lie inside the size the header gives and
// that size is there.
bool CheckDibHeader(const unsigned char* bytes, size_t size);
