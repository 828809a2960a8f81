#include "mail/core/Recipients.h"

#include "mail/core/MailTexts.h"

#include <algorithm>

namespace mail {

namespace {

void EraseAll(std::string& text, const std::string& what)
{
    if (what.empty()) {
        return;
    }
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
        text.erase(at, what.size());
    }
}

// Picks from the last to the first: each read contact's address takes its place and its
// "name;" leaves the typed text; a pick that cannot be read is dropped.
std::vector<std::string> ResolvePicks(const std::vector<std::string>& picks, std::string& typed,
                                      const ContactStore* contacts)
{
    std::vector<std::string> addresses;
    for (auto it = picks.rbegin(); it != picks.rend(); ++it) {
        ContactRecord contact = EmptyContact();
        if (!contacts || contacts->ReadContactById(*it, contact)) {
            continue;
        }
        addresses.insert(addresses.begin(), FieldText(contact.email));
        EraseAll(typed, FieldText(contact.name) + ";");
    }
    return addresses;
}

void TakeTyped(std::string& typed, std::vector<std::string>& list, const MailNotify& notify)
{
    EraseAll(typed, " ");
    if (!typed.empty()) {
        size_t start = 0;
        for (size_t end = typed.find(';'); end != std::string::npos; end = typed.find(';', start)) {
            std::string part = typed.substr(start, end - start);
            if (IsUsableAddress(part)) {
                list.push_back(part);
            } else {
                notify(MailText(kTextBadAddress) + part);
            }
            start = end + 1;
        }
    }
    typed.clear();
}

} // namespace

void RecipientPicks::Add(std::string name, std::string id, int flag)
{
    names.push_back(std::move(name));
    ids.push_back(std::move(id));
    flags.push_back(flag);
}

bool RecipientPicks::Holds(std::string_view id) const
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool RecipientPicks::Remove(std::string_view id, int flag)
{
    for (size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == id && flags[i] == flag) {
            names.erase(names.begin() + static_cast<std::ptrdiff_t>(i));
            ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(i));
            flags.erase(flags.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

void RecipientPicks::Clear()
{
    names.clear();
    ids.clear();
    flags.clear();
}

std::vector<std::string> RecipientPicks::Ids(int flag) const
{
    std::vector<std::string> out;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (flags[i] == flag) {
            out.push_back(ids[i]);
        }
    }
    return out;
}

bool IsUsableAddress(const std::string& address)
{
    return address.find('@') != std::string::npos && address.find_first_of("<>\t\r\n") == std::string::npos;
}

Recipients ResolveRecipients(RecipientInputs in, const ContactStore* contacts, const MailNotify& notify)
{
    Recipients r;
    r.to = ResolvePicks(in.toPicks, in.toText, contacts);
    r.cc = ResolvePicks(in.ccPicks, in.ccText, contacts);
    // A picked contact's address is checked like a typed one.
    auto checkPicked = [&](std::vector<std::string>& list) {
        std::vector<std::string> kept;
        for (std::string& a : list) {
            if (IsUsableAddress(a)) {
                kept.push_back(std::move(a));
            } else {
                notify(MailText(kTextBadAddress) + a);
            }
        }
        list = std::move(kept);
    };
    checkPicked(r.to);
    checkPicked(r.cc);
    TakeTyped(in.toText, r.to, notify);
    TakeTyped(in.ccText, r.cc, notify);
    while (r.to.size() > 1) {
        r.cc.push_back(r.to.back());
        r.to.pop_back();
    }
    return r;
}

} // namespace mail
