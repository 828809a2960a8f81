#pragma once
// Class Mail: the automation object behind IMail. It keeps the override properties between
// calls; each SendMail runs its own compose window, modally, on the calling thread, which
// must be the Qt main thread of a running QApplication.

#include "mail/IMail.h"

namespace mail {

class Mail : public IMail {
public:
    HRESULT get_bstrMailServerAddress(std::string* value) override;
    HRESULT put_bstrMailServerAddress(const char* value) override;
    HRESULT get_bstrUesrname(std::string* value) override;
    HRESULT put_bstrUesrname(const char* value) override;
    HRESULT get_bstrPassword(std::string* value) override;
    HRESULT put_bstrPassword(const char* value) override;
    HRESULT get_bNeedCerti(long* value) override;
    HRESULT put_bNeedCerti(long value) override;
    HRESULT get_bAttachmentAllowed(long* value) override;
    HRESULT SendMail(const char* bstrContent, long bAttachment, int nAttchNum,
                     const std::vector<std::string>* bstrAttchPath) override;
    HRESULT get_bstrMailServerPort(int* value) override;
    HRESULT put_bstrMailServerPort(int value) override;
    HRESULT GetDefaultAttribute() override;

private:
    std::string m_server;
    std::string m_user;
    std::string m_password;
    int m_port = 0;
    long m_needCerti = 0;
    long m_attachmentAllowed = 0;
};

} // namespace mail

// The module's factory: a new Mail as an IComponent*.
extern "C" __attribute__((visibility("default"))) void* CreateNolkMailObject();
