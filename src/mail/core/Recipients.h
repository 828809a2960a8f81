#pragma once
// Recipients of one message: address-book picks and typed addresses resolved into the To
// and CC lists of addresses, with exactly one To address.

#include "mail/core/MimeMessage.h"

#include <string>
#include <vector>

namespace mail {

struct Contact {
    std::string name;
    std::string email;
};

// The address book as the sending session reads it.
class ContactSource {
public:
    virtual ~ContactSource() = default;
    // True and the record when the contact of this identifier can be read.
    virtual bool ReadContactById(const std::string& id, Contact& contact) = 0;
};

struct RecipientInputs {
    std::vector<std::string> toPicks;  // contact identifiers
    std::vector<std::string> ccPicks;
    std::string toText;                // as typed, "a@b;c@d;"
    std::string ccText;
};

struct Recipients {
    std::vector<std::string> to;
    std::vector<std::string> cc;
};

// Addresses without "@", or holding "<", ">", a tab, CR or LF, are shown as
// "非法邮件地址!" + the part and dropped. Every To address after the first moves to the
// end of the CC list, from the last to the second.
Recipients ResolveRecipients(RecipientInputs inputs, ContactSource* contacts, const MailNotify& notify);

// True for a part the session may put in a header and an RCPT TO command.
bool IsUsableAddress(const std::string& address);

} // namespace mail
