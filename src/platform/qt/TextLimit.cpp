#include "platform/qt/TextLimit.h"

#include "platform/qt/TextQt.h"

#include <QLineEdit>
#include <QValidator>

namespace platform {

namespace {

class GbkByteValidator : public QValidator {
public:
    GbkByteValidator(int maxBytes, QObject* parent) : QValidator(parent), m_maxBytes(maxBytes) {}
    State validate(QString& input, int&) const override
    {
        return static_cast<int>(QStringToGbk(input).size()) <= m_maxBytes ? Acceptable : Invalid;
    }

private:
    int m_maxBytes;
};

} // namespace

void LimitTextBytes(QLineEdit* edit, int maxBytes)
{
    if (edit) {
        edit->setValidator(new GbkByteValidator(maxBytes, edit));
    }
}

} // namespace platform
