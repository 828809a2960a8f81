#pragma once
// One request to the web-terminal service: its request type and command text (GBK), the
// reply the service's worker stores, the entry flags, the refund-form kind, the send time
// and the document that sent it. CreateCommandNode makes a node and registers it with
// CommandNodeManager, which owns it until a purge; queues, workers and posted messages
// keep their own reference, so a node lives until the last of them lets it go.
// Threads: made and used on the user-interface thread; the service's workers build the
// request body and store the reply (guarded by the node's own lock).

#include <cstdint>
#include <memory>
#include <mutex>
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

// The origin of a node that no document sent.
constexpr uint64_t kNoOrigin = 0;

class CommandNode {
public:
    // A request is timed out this many seconds after it was queued.
    static constexpr int64_t kTimeoutSeconds = 45;

    CommandNode(std::string command, int type);
    virtual ~CommandNode();

    CommandNode(const CommandNode&) = delete;
    CommandNode& operator=(const CommandNode&) = delete;

    int GetType() const;
    void SetType(int type);
    // A copy of the command text.
    std::string GetCommand() const;

    // The service's JSON reply, already in GBK.
    std::string GetReply() const;
    void SetReply(const std::string& reply);

    void SetFunctionKey(bool on);
    bool GetFunctionKey() const;
    // The entry is the edited content of a full-screen form.
    void SetFullScreen(bool on);
    bool GetFullScreen() const;

    // kRefundFormNone (EntryKinds.h) until set.
    void SetRefundKind(int kind);
    int GetRefundKind() const;

    // The id of the document that sent the node, kNoOrigin for none.
    void SetOrigin(uint64_t origin);
    uint64_t GetOrigin() const;

    // Send time = now (WebClock.h); 0 until stamped.
    void StampSendTime();
    int64_t GetSendTime() const;
    // More than kTimeoutSeconds since the send time.
    bool IsTimedOut() const;

    // "functionKey=..&fullScreen=..&cmd=.." ("true"/"false", the command URL-coded).
    virtual std::string BuildRequestBody() const;

    // out = {"code":"EC_NONE","msg":"Success","data":{"errorResult":text}}, the text
    // escaped as JSON asks (its GBK bytes stay as they are), so the asking part shows it.
    static std::string& FormatErrorResult(std::string& out, const char* errorResult);

private:
    const std::string m_command;
    int m_type;
    bool m_functionKey = false;
    bool m_fullScreen = false;
    int m_refundKind;
    uint64_t m_origin = kNoOrigin;
    int64_t m_sendTime = 0;
    mutable std::mutex m_replyLock;
    std::string m_reply;
};

// The structured-availability switch (request type 5).
class AvCommandNode : public CommandNode {
public:
    explicit AvCommandNode(std::string command);

    void SetStruct(bool on);
    bool IsStruct() const;

    // "isStruct=..&userName=.." with the current account's user name, URL-coded.
    std::string BuildRequestBody() const override;

private:
    bool m_isStruct = false;
};

// A new node of the type (an AvCommandNode for type 5) with the command text, registered
// with CommandNodeManager. User-interface thread.
std::shared_ptr<CommandNode> CreateCommandNode(const std::string& cmd, int type);

// The user name of the main frame's current account, which the structured-availability
// switch sends; empty while nobody is signed in. Set by the main frame; safe from any thread.
void SetCurrentAccountUserName(const std::string& userName);
std::string GetCurrentAccountUserName();

} // namespace colorscreen
