#pragma once
// CDlgExpress: the itinerary express dialog, as the session views call it: the page
// argument (a ticket number or record locator) and showing the dialog. UI thread only.
// TODO(K50): the dialog itself, a web page in a modeless dialog; until it lands the
// argument is kept and the requests to show it are counted, nothing is shown.

#include <string>

class CDlgExpress {
public:
    static void SetPageArgument(const std::string& argument) { State().argument = argument; }
    static const std::string& PageArgument() { return State().argument; }
    static void ShowDialog() { ++State().showRequests; }
    // The account id of an itinerary-express reply.
    static void SetAccountIdFromReply(const std::string& reply) { State().reply = reply; }
    static const std::string& AccountReply() { return State().reply; }
    static int ShowRequests() { return State().showRequests; }

private:
    struct Kept {
        std::string argument;
        int showRequests = 0;
        std::string reply;
    };
    static Kept& State()
    {
        static Kept kept;
        return kept;
    }
};
