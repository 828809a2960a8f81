// TODO(K38): the batch receipt printing; until then an empty dialog that keeps the results.
#include "terminal/assistants/ReceiptPrint.h"

#include "terminal/ciphers/ItemKey.h"
#include "platform/qt/ResourcesQt.h"

CReceiptPrint::CReceiptPrint(QWidget* parent) : QDialog(parent, Qt::Dialog)
{
    platform::BuildDialog(*this, kTemplateId);
    const std::string key = ItemKeyText();
    if (!key.empty()) {
        m_cipher = std::make_unique<OpensslAesEx>(key);
        if (!m_cipher->LoadKey(key, false))
            m_cipher.reset();
    }
}
