/*
 * Tests single command nodes: the state they start in, the request bodies they build, the error
 * text they wrap as JSON and their time limit. The encoded results are handed to independent
 * readers, a form parser and Python's json module, so an encoding mistake cannot be hidden by a
 * matching mistake in a decoder of the same program. Host entries send two flags and the command,
 * while the availability switch sends its struct flag and the current user name. The user name and
 * the clock are settings outside the node, so a test sets them before it makes the node.
 */
#include "terminal/colorscreen/core/CommandNode.h"

#include "terminal/colorscreen/core/CommandNodeManager.h"
#include "terminal/colorscreen/core/EntryKinds.h"
#include "terminal/colorscreen/core/WebClock.h"

#include "FormBodyOracle.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testsupport::Hex;

namespace colorscreen {
namespace {

TEST(CommandNode, CreateGivesNodeOfTypeWithInitialState)
{
    // Walks the type constants as consecutive numbers, so a new type placed between the two ends
    // is covered without a change here.
    for (int type = kNodeHostEntry; type <= kNodeArchiveQuery; ++type) {
        const std::string command = "cmd " + std::to_string(type);
        const std::shared_ptr<CommandNode> node = CreateCommandNode(command, type);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetType(), type);
        EXPECT_EQ(node->GetCommand(), command);
        // Only the availability switch type may yield the derived class; other code relies on the
        // type number and the class going together, as the casts below do.
        EXPECT_EQ(dynamic_cast<AvCommandNode*>(node.get()) != nullptr, type == kNodeAvStructSwitch) << type;
        EXPECT_EQ(node->GetRefundKind(), kRefundFormNone);
        EXPECT_FALSE(node->GetFunctionKey());
        EXPECT_FALSE(node->GetFullScreen());
        EXPECT_EQ(node->GetSendTime(), 0);
        EXPECT_EQ(node->GetOrigin(), kNoOrigin);
        EXPECT_EQ(node->GetReply(), "");
        EXPECT_TRUE(CommandNodeManager::Instance()->Contains(node.get())) << "registered and live";
    }
    const auto av = std::dynamic_pointer_cast<AvCommandNode>(CreateCommandNode("avStruct", kNodeAvStructSwitch));
    ASSERT_NE(av, nullptr);
    EXPECT_FALSE(av->IsStruct());
}

// Shows values in hex, so that blanks, control characters and GBK bytes stay visible in a failure
// message.
std::string FieldsText(const formoracle::FormFields& fields)
{
    std::string text;
    for (const auto& [name, value] : fields) {
        text += name + "=[" + testsupport::ToHex(value) + "] ";
    }
    return text;
}

// Python's reader gets back each flag and the exact entry, whatever marks it holds.
TEST(CommandNode, HostEntryBodyReadsBackExactly)
{
    // In a form body a bare + reads as a blank, and = and & separate fields, so each has to be
    // encoded. The last entry contains "&cmd=x%20": without encoding it would come back as a
    // second cmd field, and its %20 as a blank.
    const std::string entries[] = {"", " ", "+", "/", "=", "&", Hex("D6 D0"),
                                   "AV PEK/SHA 1DEC+1=2&cmd=x%20" + Hex("D6 D0")};
    const struct {
        bool functionKey, fullScreen;
    } flags[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const std::string& entry : entries) {
        for (const auto& f : flags) {
            const auto node = CreateCommandNode(entry, kNodeHostEntry);
            node->SetFunctionKey(f.functionKey);
            node->SetFullScreen(f.fullScreen);
            const formoracle::FormFields expected = {{"functionKey", f.functionKey ? "true" : "false"},
                                                     {"fullScreen", f.fullScreen ? "true" : "false"},
                                                     {"cmd", entry}};
            EXPECT_EQ(FieldsText(formoracle::ParseFormBody(node->BuildRequestBody())), FieldsText(expected))
                << node->BuildRequestBody();
        }
    }
}

TEST(CommandNode, AvSwitchBodyCarriesStructFlagAndUserName)
{
    // The third name tries to add a userName field of its own; it must come back whole as one
    // value.
    const std::string names[] = {"", "agent 01", "a&userName=b+c/" + Hex("D5 C5 C8 FD")};
    for (const std::string& name : names) {
        for (const bool isStruct : {false, true}) {
            SetCurrentAccountUserName(name);
            const auto node = std::dynamic_pointer_cast<AvCommandNode>(CreateCommandNode("avStruct", kNodeAvStructSwitch));
            ASSERT_NE(node, nullptr);
            node->SetStruct(isStruct);
            const formoracle::FormFields expected = {{"isStruct", isStruct ? "true" : "false"}, {"userName", name}};
            EXPECT_EQ(FieldsText(formoracle::ParseFormBody(node->BuildRequestBody())), FieldsText(expected))
                << node->BuildRequestBody();
        }
    }
}

// The failure text survives quotes, backslashes, line ends and GBK: Python's json reads it
// back (after decoding GBK) under "data"/"errorResult".
TEST(CommandNode, FormatErrorResultIsJsonThatKeepsTheText)
{
    const std::string texts[] = {"", "plain", "say \"no\" to C:\\path\\", "line\r\nnext\ttab",
                                 Hex("C1 AC BD D3 CA A7 B0 DC") + " \"" + Hex("D6 D0") + "\\"};
    for (const std::string& text : texts) {
        // Starts with other content to show that the result replaces it and is not appended to it.
        std::string out = "old";
        EXPECT_EQ(&CommandNode::FormatErrorResult(out, text.c_str()), &out);
        // The JSON is passed through standard input, so no shell quoting can alter it. The script
        // decodes GBK strictly and asserts the fixed fields, so bad bytes or a wrong code end in a
        // non-zero exit and its error text is printed.
        const auto run = testsupport::RunProgram(
            {"/usr/bin/python3", "-c",
             "import sys, json\n"
             "j = json.loads(sys.stdin.buffer.read().decode('gbk'))\n"
             "assert j['code'] == 'EC_NONE' and j['msg'] == 'Success', j\n"
             "sys.stdout.buffer.write(j['data']['errorResult'].encode('gbk'))\n"},
            out);
        ASSERT_EQ(run.exitCode, 0) << run.err << out;
        EXPECT_EQ(testsupport::ToHex(run.out), testsupport::ToHex(text)) << out;
    }
    std::string out;
    // A null text is treated like an empty one and still gives a complete JSON object.
    EXPECT_EQ(CommandNode::FormatErrorResult(out, nullptr), R"({"code":"EC_NONE","msg":"Success","data":{"errorResult":""}})");
}

TEST(CommandNode, TimedOutAfterFortyFiveSeconds)
{
    int64_t now = 1'800'000'000;
    // The clock reads the local variable by reference, so assigning to now moves time forward
    // without waiting.
    SetWebClock([&now] { return now; });
    const auto node = CreateCommandNode("RT ABC123", kNodeHostEntry);
    node->StampSendTime();
    EXPECT_EQ(node->GetSendTime(), 1'800'000'000);
    const struct {
        int64_t after;
        // The limit itself still counts as in time: 45 seconds after the stamp is not a timeout,
        // 46 is.
        bool timedOut;
    } cases[] = {{0, false}, {45, false}, {46, true}, {3600, true}};
    for (const auto& c : cases) {
        now = 1'800'000'000 + c.after;
        EXPECT_EQ(node->IsTimedOut(), c.timedOut) << c.after << " s after the stamp";
    }
}

} // namespace
} // namespace colorscreen
