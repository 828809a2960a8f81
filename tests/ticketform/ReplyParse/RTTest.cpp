// The RT reply component made through the component table: RT commands from their XML, and
// RT displays decoded by the real decoder, by a library without RTDecode and by a broken one.
#include "ticketform/ReplyParse/RT.h"

#include "platform/Module.h"
#include "platform/Notice.h"
#include "platform/Text.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using replyparse::IRT;

// Gives each test a fresh component and collects notices, so a test can show that an error came
// back as text and not as a notice to the user.
class RTTest : public testing::Test {
protected:
    void SetUp() override
    {
        platform::SetNoticeSink([this](std::string_view text, std::string_view) { m_notices.emplace_back(text); });
        // Registration has to come before CreateComponent, which looks the component up by name. A
        // failed ASSERT in here keeps the test body from running with a null m_rt.
        ASSERT_TRUE(replyparse::RegisterReplyParse());
        std::string error;
        m_rt = platform::CreateComponent<IRT>(replyparse::kProgId, &error);
        ASSERT_NE(m_rt, nullptr) << error;
    }
    // The sink captures this fixture, so it must not outlive it.
    void TearDown() override { platform::SetNoticeSink({}); }

    std::unique_ptr<IRT> m_rt;
    std::vector<std::string> m_notices;
};

// The component works in GBK while these sources are UTF-8, so input and expected text with
// Chinese characters pass through here.
std::string Gbk(std::string_view utf8) { return platform::Utf8ToGbk(utf8); }

struct CommandCase {
    const char* name;
    std::string xml;
    std::string command;
    std::string option;  // "(kept)": left as the caller had it
};

// The parts of a command are joined by slashes, but airline and flight form one part: CA and 1501
// give CA1501. With format1 the option returns the reference; with format2 it comes back empty.
// Errors are delivered in place of the command, and the name is compared with its case, so \"rt\"
// is refused.
const CommandCase kCommands[] = {
    {"Format1", "<CMD><NAME>RT</NAME><format1><PNRNO>NX8Q2</PNRNO></format1></CMD>", "RT:NX8Q2", "NX8Q2"},
    {"Format1MoreParts", "<CMD><NAME>RT</NAME><format1><PNRNO>NX8Q2</PNRNO><P>1</P><Q>A</Q></format1></CMD>",
     "RT:NX8Q2/1A", "NX8Q2"},
    {"Format2Flight",
     "<CMD><NAME>RT</NAME><format2><name>ZHANG</name><airline>CA</airline><flight>1501</flight><class>Y</class>"
     "<date>12MAR</date></format2></CMD>",
     "RT:ZHANG/CA1501/Y/12MAR", ""},
    {"Format2Cities", "<CMD><NAME>RT</NAME><format2><option>C</option><origin>PEK</origin><dest>SHA</dest></format2></CMD>",
     "RT:C//PEK/SHA", ""},
    {"Format2GbkName",
     Gbk("<?xml version=\"1.0\" encoding=\"gb2312\"?><CMD><NAME>RT</NAME><format2><name>张三</name>"
         "<airline>CA</airline></format2></CMD>"),
     Gbk("RT:张三/CA"), ""},
    {"EmptyFormat", "<CMD><NAME>RT</NAME><format1/></CMD>", "RT", ""},
    {"NotRt", "<CMD><NAME>rt</NAME><format1><PNRNO>NX8Q2</PNRNO></format1></CMD>", Gbk("ERROR1:请输入RT指令！"),
     "(kept)"},
    {"OtherFormat", "<CMD><NAME>RT</NAME><format3><PNRNO>NX8Q2</PNRNO></format3></CMD>",
     Gbk("ERROR2:输入的指令XML格式错误"), "(kept)"},
    {"NotXml", "RT:NX8Q2", Gbk("ERROR2:输入的指令字符串格式错误！"), "(kept)"},
    {"NoChildren", "<CMD/>", Gbk("ERROR2:输入的指令字符串格式错误！"), "(kept)"},
    // A control byte in a value could end the command and start another host entry.
    {"CarriageReturnInAValue", "<CMD><NAME>RT</NAME><format1><PNRNO>NX8Q2&#13;XI</PNRNO></format1></CMD>",
     Gbk("ERROR2:输入的指令字符串格式错误！"), ""},
    {"LineFeedInAValue", "<CMD><NAME>RT</NAME><format2><name>ZHANG&#10;SI</name></format2></CMD>",
     Gbk("ERROR2:输入的指令字符串格式错误！"), ""},
    {"ControlByteInAValue", "<CMD><NAME>RT</NAME><format2><option>C&#9;</option></format2></CMD>",
     Gbk("ERROR2:输入的指令字符串格式错误！"), ""},
};

class RTCommand : public RTTest, public testing::WithParamInterface<CommandCase> {};

// The return value is S_OK even for input that is refused; a caller has to look at the command
// text for ERROR. The option starts with a marker so that an untouched one can be told from an
// emptied one.
TEST_P(RTCommand, IsBuiltFromItsXml)
{
    std::string option = "(kept)";
    std::string command;
    EXPECT_EQ(m_rt->XMLtoCmd(GetParam().xml, &option, &command), platform::S_OK);
    EXPECT_EQ(command, GetParam().command) << platform::GbkToUtf8(command);
    EXPECT_EQ(option, GetParam().option);
    EXPECT_TRUE(m_notices.empty());
}

INSTANTIATE_TEST_SUITE_P(ReplyParse, RTCommand, testing::ValuesIn(kCommands),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RTTest, IsMadeByEitherProgIdAndByClsid)
{
    // The lower-case name shows that case does not matter in the lookup; the last entry is the
    // class id in braces.
    for (std::string_view name : {"ReplyParse.RT", "replyparse.rt.1", "{435F388C-90E8-4E93-A5E5-283A72FF62FF}"}) {
        std::string error;
        auto rt = platform::CreateComponent<IRT>(name, &error);
        ASSERT_NE(rt, nullptr) << name << ": " << error;
        std::string option, command;
        // The tags C and N replace CMD and NAME and the command is still built, so the name is
        // found by its position as first child and not by its tag.
        EXPECT_EQ(rt->XMLtoCmd("<C><N>RT</N><format1/></C>", &option, &command), platform::S_OK);
        EXPECT_EQ(command, "RT");
    }
    std::string text;
    // Each output pointer is checked: a null one gives E_POINTER, whichever of the two it is.
    EXPECT_EQ(m_rt->XMLtoCmd("<C/>", nullptr, &text), platform::E_POINTER);
    EXPECT_EQ(m_rt->XMLtoCmd("<C/>", &text, nullptr), platform::E_POINTER);
    EXPECT_EQ(m_rt->ResponseXML("", "", nullptr), platform::E_POINTER);
}

const char* const kReply = " 1.ZHANG/SAN NX8Q2\n 2.  CA1501 Y   MO12MAR  PEKSHA HK1   0800 1010\n";

// Calls the decoder directly and through the component with the same input, so the comparison
// shows that its XML is passed on unchanged.
TEST_F(RTTest, ResponseXmlIsTheDecodersXml)
{
    platform::Module rillmark("Rillmark");
    auto* decode = rillmark.Get<const char*(const char*, const char*)>("RTDecode");
    ASSERT_NE(decode, nullptr) << rillmark.Error();
    // Copied into a string at once, so the result does not depend on what the component's own call
    // does to the decoder's buffer.
    const std::string direct = decode(kReply, "ABC999");

    std::string xml;
    EXPECT_EQ(m_rt->ResponseXML(kReply, "ABC999", &xml), platform::S_OK);
    EXPECT_EQ(xml, direct);
    // The reply itself names NX8Q2, so ABC999 can only have come from the second argument.
    EXPECT_NE(xml.find("<PNRNO>ABC999</PNRNO>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<FLTNO>1501</FLTNO>"), std::string::npos) << xml;
}

// Two ways to be without a decoder, a library that lacks RTDecode and a file that cannot be
// loaded, give the same text and still S_OK.
TEST_F(RTTest, ResponseXmlWithoutADecoderSaysSo)
{
    const std::string folder = testsupport::UseTempProgramFolder();
    const std::string library = folder + "/libRillmark.so";
    std::filesystem::copy_file(KAVLO_TEST_NO_DECODER, library);
    std::string xml = "before";
    EXPECT_EQ(m_rt->ResponseXML(kReply, "", &xml), platform::S_OK);
    EXPECT_EQ(xml, "ERROR3:Can not find rillmark.dll");

    // Removed first, so that the new content gets a file of its own and does not overwrite one
    // that may still be mapped.
    std::filesystem::remove(library);
    testsupport::WriteFile(library, "not a library");
    // Set back so that the message from the first half cannot pass for the result of the second.
    xml = "before";
    EXPECT_EQ(m_rt->ResponseXML(kReply, "", &xml), platform::S_OK);
    EXPECT_EQ(xml, "ERROR3:Can not find rillmark.dll");
    EXPECT_TRUE(m_notices.empty());
}

} // namespace
