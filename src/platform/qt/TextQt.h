#pragma once
// GBK <-> QString at the Qt boundary. Only widget code includes this; core code keeps bytes.

#include <QString>
#include <string>
#include <string_view>

namespace platform {

QString GbkToQString(std::string_view gbk);
std::string QStringToGbk(const QString& text, char replacement = '?');

} // namespace platform
