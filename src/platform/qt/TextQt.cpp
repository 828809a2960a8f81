#include "platform/qt/TextQt.h"

#include "platform/Text.h"

namespace platform {

QString GbkToQString(std::string_view gbk)
{
    std::string utf8 = GbkToUtf8(gbk);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string QStringToGbk(const QString& text, char replacement)
{
    QByteArray utf8 = text.toUtf8();
    return Utf8ToGbk(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), replacement);
}

} // namespace platform
