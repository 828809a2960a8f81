#include "terminal/colorscreen/core/CommandNode.h"

#include <utility>

namespace colorscreen {

CommandNode::CommandNode(std::string command, int type) : m_command(std::move(command)), m_type(type) {}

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

} // namespace colorscreen
