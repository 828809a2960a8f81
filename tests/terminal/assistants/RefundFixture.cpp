/*
 * Gives each refund test one open session and drives the dialogs over it with button clicks and
 * typed keys. SetUp loads the language module and installs the hooks before it creates the
 * template and opens slot 0 as the active document. A test then usually opens the entry dialog,
 * clicks a button and feeds a host reply into the same document, so both dialogs see the state the
 * earlier steps left.
 */
#include "RefundFixture.h"

#include "terminal/assistants/DlgTrfdChoose.h"
#include "terminal/assistants/DlgTrfdShow.h"
#include "terminal/assistants/TrfdSessionHooks.h"

#include "platform/Resources.h"
#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

namespace refundtest {

std::string G(const char* utf8) { return platform::Utf8ToGbk(utf8); }

void RefundFixture::SetUp()
{
    ASSERT_TRUE(platform::LoadLanguageModule("KavloCn")) << platform::LanguageModuleError();
    InstallRefundSessionHooks();
    m_sessions = std::make_unique<SessionDocTemplate>(m_host);
    m_doc = OpenSession(0);
}

void RefundFixture::TearDown()
{
    // The form dialog is reset while the sessions still exist, and the hooks go last, after the
    // template.
    ResetTrfdShowDlgForTests();
    m_sessions.reset();
    RemoveRefundSessionHooks();
}

CKavloDoc* RefundFixture::OpenSession(int index)
{
    SessionSlot slot;
    slot.kind = 0;
    slot.kept1 = 12;
    slot.rid = 0x21;
    slot.sid = static_cast<uint16_t>(0x05 + index);
    slot.used = 1;
    m_host.SessionSlots().Slot(index) = slot;
    // The slot must be filled and named as the one being opened before OpenDocument, which is
    // given no index.
    m_host.SessionSlots().SetSlotBeingOpened(index, slot);
    CKavloDoc* doc = m_sessions->OpenDocument();
    m_host.active = doc;
    return doc;
}

void RefundFixture::HostReplies(CKavloDoc* doc, const std::string& text)
{
    // A failed ASSERT ends only this helper; the calling test runs on.
    ASSERT_TRUE(doc->QueueReceived(sessiontest::Reply(text)));
    ASSERT_TRUE(doc->OnReceiveTick());
}

void RefundFixture::Click(QWidget* dialog, int id)
{
    auto* button = qobject_cast<QAbstractButton*>(platform::GetDlgItem(dialog, id));
    ASSERT_NE(button, nullptr) << id;
    ASSERT_TRUE(button->isEnabled()) << id;
    button->click();
}

CDlgTrfdChoose* RefundFixture::OpenEntry(int way, int kind, const std::string& printer, const std::string& ticket,
                                         int mode)
{
    OpenTrfdChooseDlg(mode);
    CDlgTrfdChoose* entry = GetTrfdChooseDlg();
    EXPECT_TRUE(entry->HasWindow());
    // Kind is an offset from the first kind button, so the ids must stay consecutive.
    Click(entry, CDlgTrfdChoose::IDC_KIND_DOMESTIC + kind);
    if (way != 0)
        Click(entry, CDlgTrfdChoose::IDC_WAY_MANUAL + way);
    for (const auto& [id, text] : {std::pair{CDlgTrfdChoose::IDC_PRINTER_NO, printer},
                                   std::pair{CDlgTrfdChoose::IDC_TICKET_NO, ticket}}) {
        auto* edit = qobject_cast<QLineEdit*>(platform::GetDlgItem(entry, id));
        if (!edit->isEnabled())
            continue;
        edit->setFocus();
        edit->selectAll();
        // Clears old text first, so an empty argument leaves the field blank.
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, platform::GbkToQString(text));
    }
    return entry;
}

} // namespace refundtest
