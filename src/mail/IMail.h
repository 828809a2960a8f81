#pragma once
// The mail object's interface (class Mail of the NolkMail module), its members in dispatch
// order: properties 1-5, SendMail 6, the port 7, GetDefaultAttribute 8. Texts are GBK; a
// null text pointer stands for a missing string. Made by platform::CreateComponent by its
// ProgIDs or its class id once RegisterMailComponent() ran.

#include "platform/Component.h"

#include <string>
#include <string_view>
#include <vector>

namespace mail {

using platform::HRESULT;

inline constexpr std::string_view kMailProgId = "NolkMail.Mail";
inline constexpr std::string_view kMailProgIdVersioned = "NolkMail.Mail.1";
inline constexpr std::string_view kMailClsid = "{295B9BE5-CB96-491B-9819-46A7A9F317AD}";

class __attribute__((visibility("default"))) IMail : public platform::IComponent {
public:
    // String getters do nothing for a null out pointer; setters give E_POINTER for null.
    virtual HRESULT get_bstrMailServerAddress(std::string* value) = 0;
    virtual HRESULT put_bstrMailServerAddress(const char* value) = 0;
    virtual HRESULT get_bstrUesrname(std::string* value) = 0;
    virtual HRESULT put_bstrUesrname(const char* value) = 0;
    // The password is kept for sending and never handed out: the getter gives "".
    virtual HRESULT get_bstrPassword(std::string* value) = 0;
    virtual HRESULT put_bstrPassword(const char* value) = 0;
    virtual HRESULT get_bNeedCerti(long* value) = 0;
    virtual HRESULT put_bNeedCerti(long value) = 0;
    virtual HRESULT get_bAttachmentAllowed(long* value) = 0;
    // Opens the compose window with `bstrContent` and, with bAttachment 1, the first paths
    // of `bstrAttchPath` (null: no list of texts was given); returns when it closes.
    virtual HRESULT SendMail(const char* bstrContent, long bAttachment, int nAttchNum,
                             const std::vector<std::string>* bstrAttchPath) = 0;
    virtual HRESULT get_bstrMailServerPort(int* value) = 0;
    virtual HRESULT put_bstrMailServerPort(int value) = 0;
    // Fills the properties from "nolkmail.ini".
    virtual HRESULT GetDefaultAttribute() = 0;
};

// Enters both ProgIDs and the class id for the module's factory; true when all were entered.
inline bool RegisterMailComponent()
{
    return platform::RegisterComponentNames({kMailProgId, kMailProgIdVersioned, kMailClsid}, "NolkMail",
                                            "CreateNolkMailObject");
}

} // namespace mail
