// TODO(K36): the refund-functions dialog; until then an empty dialog that keeps what it is given.
#include "terminal/assistants/TrfdFun.h"

#include "platform/qt/ResourcesQt.h"

CTrfdFun::CTrfdFun() = default;

bool CTrfdFun::Create(QWidget* parent)
{
    setParent(parent, Qt::Dialog);
    platform::BuildDialog(*this, kTemplateId);
    hide();
    return true;
}

void CTrfdFun::SetRefundFormNumber(const std::string& text) { m_formNumbers.push_back(text); }

bool CTrfdFun::ParseRefundReply(const std::string& text, std::string&)
{
    m_parsedReplies.push_back(text);
    return false;
}
