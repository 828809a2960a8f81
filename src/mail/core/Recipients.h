#pragma once
// Recipients of one message: address-book picks and typed addresses resolved into the To
// and CC lists of addresses, with exactly one To address.

#include "mail/core/ContactStore.h"
#include "mail/core/MimeMessage.h"

#include <string>
#include <vector>

namespace mail {

// Recipients picked from the address book: three parallel lists, as the compose window and
// the picker exchange them.
struct RecipientPicks {
    static constexpr int kTo = 0;
    static constexpr int kCc = 1;
    std::vector<std::string> names;
    std::vector<std::string> ids;
    std::vector<int> flags;

    void Add(std::string name, std::string id, int flag);
    bool Holds(std::string_view id) const;
    // Removes the pick of `id` with `flag`; false when there is none.
    bool Remove(std::string_view id, int flag);
    void Clear();
    // The identifiers of the picks with `flag`, in pick order.
    std::vector<std::string> Ids(int flag) const;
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
// A pick whose contact cannot be read from `contacts` (null: none can) is dropped.
Recipients ResolveRecipients(RecipientInputs inputs, const ContactStore* contacts, const MailNotify& notify);

// True for a part the session may put in a header and an RCPT TO command.
bool IsUsableAddress(const std::string& address);

} // namespace mail
