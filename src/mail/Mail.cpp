/*
 * Implements the mail object: a set of properties, and SendMail, which hands copies of them to a
 * compose window. Only the put methods and GetDefaultAttribute fill the properties, so a fresh
 * object passes an empty server and port "0". SendMail checks its arguments and the thread first,
 * then settles the attachment list, then blocks in the window's own event loop until it closes.
 */
#include "mail/Mail.h"

#include "mail/ComposeDialog.h"
#include "mail/MailDialogs.h"
#include "mail/core/MailSettings.h"
#include "mail/core/MailTexts.h"

#include "platform/MessageBox.h"

#include <QApplication>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace mail {

namespace {

// A null out pointer is skipped and still yields S_OK.
HRESULT GetText(const std::string& stored, std::string* value)
{
    if (value) {
        *value = stored;
    }
    return platform::S_OK;
}

// Null leaves the stored text as it was; an empty string is accepted and clears it.
HRESULT PutText(std::string& stored, const char* value)
{
    if (!value) {
        return platform::E_POINTER;
    }
    stored = value;
    return platform::S_OK;
}

template <class T>
HRESULT GetNumber(T stored, T* value)
{
    if (value) {
        *value = stored;
    }
    return platform::S_OK;
}

} // namespace

HRESULT Mail::get_bstrMailServerAddress(std::string* value)
{
    return GetText(m_server, value);
}

HRESULT Mail::put_bstrMailServerAddress(const char* value)
{
    return PutText(m_server, value);
}

HRESULT Mail::get_bstrUesrname(std::string* value)
{
    return GetText(m_user, value);
}

HRESULT Mail::put_bstrUesrname(const char* value)
{
    return PutText(m_user, value);
}

HRESULT Mail::get_bstrPassword(std::string* value)
{
    return GetText(std::string(), value);
}

HRESULT Mail::put_bstrPassword(const char* value)
{
    return PutText(m_password, value);
}

HRESULT Mail::get_bNeedCerti(long* value)
{
    return GetNumber(m_needCerti, value);
}

HRESULT Mail::put_bNeedCerti(long value)
{
    m_needCerti = value;
    return platform::S_OK;
}

HRESULT Mail::get_bAttachmentAllowed(long* value)
{
    return GetNumber(m_attachmentAllowed, value);
}

HRESULT Mail::get_bstrMailServerPort(int* value)
{
    return GetNumber(m_port, value);
}

HRESULT Mail::put_bstrMailServerPort(int value)
{
    m_port = value;
    return platform::S_OK;
}

HRESULT Mail::GetDefaultAttribute()
{
    MailSettings settings;
    settings.LoadMailConfig();
    m_server = settings.Server();
    // Text "25" becomes 25; text that doesn't start with a number becomes 0.
    m_port = static_cast<int>(std::strtol(settings.Port().c_str(), nullptr, 10));
    m_user = settings.AccountName();
    m_password = settings.Password();
    m_needCerti = settings.NeedsAuthentication();
    m_attachmentAllowed = settings.AttachmentsAllowed();
    return platform::S_OK;
}

HRESULT Mail::SendMail(const char* bstrContent, long bAttachment, int nAttchNum,
                       const std::vector<std::string>* bstrAttchPath)
{
    if (!bstrContent) {
        return platform::E_POINTER;
    }
    // The window needs the application's main thread and its event loop.
    if (!qApp || QThread::currentThread() != qApp->thread()) {
        return platform::E_FAIL;
    }
    if (bAttachment == 1 && !bstrAttchPath) {
        MailMessageBox(nullptr, MailText(kTextBadAttachmentList));
        return platform::S_OK;
    }
    // Copies the members, so they keep their values for the next SendMail. Only exactly 1 in
    // m_needCerti asks for authentication; -1 or 2 counts as no.
    SendOverrides overrides{m_server, std::to_string(m_port), m_user, m_password, m_needCerti == 1};
    std::vector<std::string> attachments;
    if (bAttachment == 1 && nAttchNum > 0) {
        MailSettings settings;
        settings.LoadMailConfig();
        const int most = settings.MaxAttachments();
        size_t count = bstrAttchPath->size();
        // With a limit of 3 and 5 paths the user is asked: OK keeps the first 3, anything else
        // returns E_INVALIDARG and no window opens. Clamping at 0 stops a negative limit from
        // turning into a huge size_t.
        if (count > static_cast<size_t>(std::max(most, 0))) {
            char question[256];
            std::snprintf(question, sizeof question, MailText(kTextTooManyAttachments).c_str(), most);
            if (platform::ShowMessageBox(nullptr, question, MailText(kTextTooManyCaption),
                                         platform::MB_OKCANCEL | platform::MB_ICONINFORMATION) != platform::IDOK) {
                return platform::E_INVALIDARG;
            }
            count = static_cast<size_t>(std::max(most, 0));
        }
        attachments.assign(bstrAttchPath->begin(), bstrAttchPath->begin() + static_cast<std::ptrdiff_t>(count));
    }
    ComposeDialog compose(bstrContent, std::move(overrides), std::move(attachments));
    compose.exec();
    return platform::S_OK;
}

} // namespace mail

void* CreateNolkMailObject()
{
    // The cast fixes which base the void* points to; the receiver must convert it back to
    // IComponent* and no other type.
    return static_cast<platform::IComponent*>(new mail::Mail);
}
