#pragma once
// One request to the web-terminal service: its request type and its command text (GBK).
// So far the node carries what the entry-kind tests read; the reply, the entry flags, the
// refund-form kind, the send time, the request body and the manager that owns every node
// come with the rest of the node's work (TODO(K30)). User-interface thread only.

#include <string>

namespace colorscreen {

// Request types of a node.
enum CommandNodeType : int {
    kNodeHostEntry = 1,             // a TDE session entry
    kNodeSignIn = 2,                // sign-in to the service
    kNodeOrderQuery = 3,
    kNodeOrderQueryByUpdateTime = 4,
    kNodeAvStructSwitch = 5,
    kNodeItineraryConfig = 6,
    kNodeArchiveQueryByName = 7,
    kNodeArchiveQuery = 8,
};

class CommandNode {
public:
    CommandNode(std::string command, int type);
    virtual ~CommandNode();

    int GetType() const;
    void SetType(int type);
    // A copy of the command text.
    std::string GetCommand() const;

private:
    std::string m_command;
    int m_type;
};

} // namespace colorscreen
