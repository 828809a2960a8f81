/*
 * Carries one request from creation to reply: the factory picks the class by request type and
 * registers the node, the sender sets its flags and stamps the send time, and the virtual body
 * builder turns it into form text. Only the reply has a lock here; the other settable fields are
 * plain, so they must be set before the node is handed to a worker. The account name is shared by
 * the whole process under a lock of its own.
 */
#include "terminal/colorscreen/core/CommandNode.h"

#include "terminal/colorscreen/core/CommandNodeManager.h"
#include "terminal/colorscreen/core/EntryKinds.h"
#include "terminal/colorscreen/core/UrlCoding.h"
#include "terminal/colorscreen/core/WebClock.h"

#include <cjson/cJSON.h>

#include <utility>

namespace colorscreen {

namespace {

std::mutex g_userNameLock;
std::string g_userName;

const char* TrueFalse(bool on)
{
    return on ? "true" : "false";
}

} // namespace

CommandNode::CommandNode(std::string command, int type)
    : m_command(std::move(command)), m_type(type), m_refundKind(kRefundFormNone)
{
}

CommandNode::~CommandNode() = default;

int CommandNode::GetType() const
{
    return m_type;
}

void CommandNode::SetType(int type)
{
    m_type = type;
}

std::string CommandNode::GetCommand() const
{
    return m_command;
}

// The copy is made under the lock, so the caller's text stays whole while a worker stores another
// reply.
std::string CommandNode::GetReply() const
{
    std::lock_guard<std::mutex> hold(m_replyLock);
    return m_reply;
}

void CommandNode::SetReply(const std::string& reply)
{
    std::lock_guard<std::mutex> hold(m_replyLock);
    m_reply = reply;
}

void CommandNode::SetFunctionKey(bool on)
{
    m_functionKey = on;
}

bool CommandNode::GetFunctionKey() const
{
    return m_functionKey;
}

void CommandNode::SetFullScreen(bool on)
{
    m_fullScreen = on;
}

bool CommandNode::GetFullScreen() const
{
    return m_fullScreen;
}

void CommandNode::SetRefundKind(int kind)
{
    m_refundKind = kind;
}

int CommandNode::GetRefundKind() const
{
    return m_refundKind;
}

void CommandNode::SetOrigin(uint64_t origin)
{
    m_origin = origin;
}

uint64_t CommandNode::GetOrigin() const
{
    return m_origin;
}

void CommandNode::StampSendTime()
{
    m_sendTime = WebClockNow();
}

int64_t CommandNode::GetSendTime() const
{
    return m_sendTime;
}

// The limit itself still counts as in time: a node stamped at 100 is not timed out at 145 but is
// at 146. An unstamped node is measured from 0, so the stamp has to come first.
bool CommandNode::IsTimedOut() const
{
    return WebClockNow() - m_sendTime > kTimeoutSeconds;
}

std::string CommandNode::BuildRequestBody() const
{
    return std::string("functionKey=") + TrueFalse(m_functionKey) + "&fullScreen=" + TrueFalse(m_fullScreen) +
           "&cmd=" + UrlEncode(m_command);
}

std::string& CommandNode::FormatErrorResult(std::string& out, const char* errorResult)
{
    out.clear();
    cJSON* root = cJSON_CreateObject();
    cJSON* data = cJSON_CreateObject();
    if (root == nullptr || data == nullptr) {
        // cJSON_Delete accepts null, so whichever object was created is freed and out stays empty.
        cJSON_Delete(root);
        cJSON_Delete(data);
        return out;
    }
    cJSON_AddItemToObject(root, "code", cJSON_CreateString("EC_NONE"));
    cJSON_AddItemToObject(root, "msg", cJSON_CreateString("Success"));
    cJSON_AddItemToObject(data, "errorResult", cJSON_CreateString(errorResult != nullptr ? errorResult : ""));
    // From here root owns data, and the one delete of root below frees both.
    cJSON_AddItemToObject(root, "data", data);
    if (char* text = cJSON_PrintUnformatted(root)) {
        out = text;
        cJSON_free(text);
    }
    cJSON_Delete(root);
    return out;
}

AvCommandNode::AvCommandNode(std::string command) : CommandNode(std::move(command), kNodeAvStructSwitch) {}

void AvCommandNode::SetStruct(bool on)
{
    m_isStruct = on;
}

bool AvCommandNode::IsStruct() const
{
    return m_isStruct;
}

// The name is read when the body is built, so an account change after the node was made still
// shows in the request.
std::string AvCommandNode::BuildRequestBody() const
{
    return std::string("isStruct=") + TrueFalse(m_isStruct) + "&userName=" + UrlEncode(GetCurrentAccountUserName());
}

std::shared_ptr<CommandNode> CreateCommandNode(const std::string& cmd, int type)
{
    std::shared_ptr<CommandNode> node;
    // The class decides which body is sent. Calling SetType later changes the number only, not the
    // body format.
    if (type == kNodeAvStructSwitch) {
        node = std::make_shared<AvCommandNode>(cmd);
    } else {
        node = std::make_shared<CommandNode>(cmd, type);
    }
    CommandNodeManager::Instance()->Register(node);
    return node;
}

void SetCurrentAccountUserName(const std::string& userName)
{
    std::lock_guard<std::mutex> hold(g_userNameLock);
    g_userName = userName;
}

std::string GetCurrentAccountUserName()
{
    std::lock_guard<std::mutex> hold(g_userNameLock);
    return g_userName;
}

} // namespace colorscreen
