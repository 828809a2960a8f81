/*
 * Follows full-screen forms in both directions: a JSON result is parsed into a FullScreenForm and
 * written as TDE XML, and the edited fields of a CTdeData are written back as JSON. Field text
 * travels as Base64 over GBK bytes. The base64 tool and a Python script encode or read it
 * independently, so a mistake made alike in the code's own encoder and decoder would still show.
 * The refund kind given by the caller selects the transmit position in both directions. Two
 * helpers for web terminal text are covered at the end.
 */
#include "terminal/colorscreen/core/FullScreenForm.h"

#include "terminal/colorscreen/core/TdeMessage.h"

#include "TdeReadBack.h"
#include "support/TestSupport.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

namespace colorscreen {
namespace {

using tdereadback::ReadBack;
using tdereadback::Visible;

using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

const std::string kFormFolder = std::string(KAVLO_SOURCE_DIR) + "/tests/peers/tde/forms";

// The returned pointer owns the whole tree. A parse failure is reported with the text, but the
// test goes on and the caller receives null.
JsonPtr ParseJson(const std::string& text)
{
    JsonPtr json(cJSON_Parse(text.c_str()), &cJSON_Delete);
    EXPECT_NE(json, nullptr) << text;
    return json;
}

// The JSON tree is freed on return, so the form must own its texts and hold no pointers into the
// tree.
FullScreenForm FormFromFixture(const std::string& name, int refundKind)
{
    const JsonPtr json = ParseJson(testsupport::ReadFile(kFormFolder + "/" + name));
    return ParseFullScreenResult(json.get(), refundKind);
}

// The bytes as the coreutils base64 tool gives them, and back.
std::string ToolBase64(const std::string& bytes)
{
    // Without -w0 the tool breaks its output after 76 characters, which would put line ends into a
    // field's text.
    const testsupport::ProgramRun run = testsupport::RunProgram({"base64", "-w0"}, bytes);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

// The tool exits with an error on characters outside the Base64 alphabet, so the exit code also
// checks the form of the written text.
std::string ToolUnbase64(const std::string& text)
{
    const testsupport::ProgramRun run = testsupport::RunProgram({"base64", "-d"}, text);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

// The JSON read by Python's json module (strict): the head, then one line per member of
// Object in its order, its text as the base64 tool decodes it.
std::string ReadEditedJson(const std::string& json)
{
    // Decoding as ASCII rejects any byte above 0x7F, and the list comparisons check member names
    // together with their order. A failed assertion ends the script with a non-zero exit code.
    static const char kScript[] =
        "import json, sys\n"
        "d = json.loads(sys.stdin.buffer.read().decode('ascii'))\n"
        "assert list(d) == ['XMLData']\n"
        "x = d['XMLData']\n"
        "assert list(x) == ['FullScreen', 'XmitRow', 'XmitCol', 'Object']\n"
        "print(x['FullScreen'], x['XmitRow'], x['XmitCol'])\n"
        "for k, v in x['Object'].items():\n"
        "    assert list(v) == ['Text', 'EditNo', 'Row', 'Col']\n"
        "    print(k, v['Text'] or '-', v['EditNo'], v['Row'], v['Col'])\n";
    const testsupport::ProgramRun run = testsupport::RunProgram({"/usr/bin/python3", "-c", kScript}, json);
    EXPECT_EQ(run.exitCode, 0) << run.err << json;
    std::string out;
    std::istringstream lines(run.out);
    std::string head;
    std::getline(lines, head);
    out += head + "\n";
    // Extraction splits at white space, so an empty text must arrive as "-" or the edit number
    // would be taken for it. The hyphen is no character of standard Base64 and cannot be mistaken
    // for real text.
    for (std::string key, text, editNo, row, col; lines >> key >> text >> editNo >> row >> col;) {
        out += key + " \"" + Visible(text == "-" ? "" : ToolUnbase64(text)) + "\" " + editNo + " " + row + " " + col + "\n";
    }
    return out;
}

TEST(FullScreenForm, FixtureFormReadBack)
{
    const FullScreenForm form = FormFromFixture("refund_form.json", 0);
    EXPECT_EQ(form.FullScreen, "1");
    EXPECT_EQ(form.EraseScreen, "1");
    EXPECT_EQ(form.XmitRow, "23"); // "0" is no row
    EXPECT_EQ(form.XmitCol, "74"); // missing
    // Objects come in position order by number: row 10 follows row 9, where a text comparison
    // would put it before row 3. Two fields at row 1, column 1 are both kept.
    EXPECT_EQ(ReadBack(BuildFullScreenXml(form)),
              "TDE Direction=In Type=Data xml:space=preserve\n"
              "XMLData FullScreen=1 EraseScreen=1 XmitRow=23 XmitCol=74\n"
              // no row and col; the element that is not an object
              "Object Row=1 Col=1 | Text \"TOP\"\n"
              "Object Row=1 Col=1 | Text \"\"\n"
              // the "\r\n" inside its Base64 is left out
              "Object Row=1 Col=5 | Text \"\\xCD\\xCB\\xC6\\xB1\\xB5\\xA5 TRFD:AM/1/D\"\n"
              // Tab: no Text
              "Object Row=3 Col=2 Tab=1\n"
              "Object Row=3 Col=10 Password=1 EditNo=3 | Text \"ABC\"\n"
              // a quote in a value adds no attribute, specials in the text no object
              "Object Row=4 Col=1 TabStop=1\"><Object Row=\"1 EditNo=5 | Text \"A<B&C\"'\"\n"
              // the decoded text ends at its first zero byte
              "Object Row=5 Col=1 | Text \"CUT\"\n"
              "Object Row=9 Col=1 | Text \"NINE\"\n"
              "Object Row=10 Col=1 | Text \"TEN\"\n");
}

TEST(FullScreenForm, MessageAsWritten)
{
    FullScreenForm form;
    form.FullScreen = "1";
    form.EraseScreen = "0";
    form.XmitRow = "23";
    form.XmitCol = "74";
    // The braces follow the member order of FormField: row, column, tab, edit number, one value
    // left empty here, password, then the Base64 text.
    form.Fields.push_back({"1", "5", "", "", "", "", ToolBase64("AB"), ""});
    form.Fields.push_back({"3", "2", "1", "", "", "", ToolBase64("HIDDEN"), ""});
    form.Fields.push_back({"3", "10", "", "3", "", "1", ToolBase64("A&B"), ""});
    // Compared byte by byte, since reading it back would not show the two blanks after "<Object".
    // Empty field attributes are left out, and the tab field has no Text element even though it
    // was given "HIDDEN".
    EXPECT_EQ(BuildFullScreenXml(form),
              "<TDE Direction=\"In\" Type=\"Data\" xml:space=\"preserve\">"
              "<XMLData FullScreen=\"1\" EraseScreen=\"0\" XmitRow=\"23\" XmitCol=\"74\">"
              "<Object  Row=\"1\" Col=\"5\"><Text>AB</Text></Object>"
              "<Object  Row=\"3\" Col=\"2\" Tab=\"1\"></Object>"
              "<Object  Row=\"3\" Col=\"10\" Password=\"1\" EditNo=\"3\"><Text>A&amp;B</Text></Object>"
              "</XMLData></TDE>");
}

TEST(FullScreenForm, TransmitPositionAndEmptyForms)
{
    struct Case {
        const char* name;
        std::string json;
        int refundKind;
        std::string expected; // FullScreen XmitRow XmitCol fields
    };
    // The position falls back to 23/74 for kind 0, 1/8 for kind 1 and 1/1 for the other kinds
    // tried. A value that is not a string counts as missing: the numeric xmitRow 12 under kind 1
    // gives row 1. An array without items, or a value that is no array, leaves even the defaults
    // unset.
    const Case cases[] = {
        {"kind 0", R"([{"xmitRow":"0"}])", 0, "- 23 74 0"},
        {"kind 1", R"([{"xmitRow":"0"}])", 1, "- 1 8 0"},
        {"no refund entry", R"([{"xmitRow":"0"}])", -1, "- 1 1 0"},
        {"kind 2", R"([{"xmitRow":"0"}])", 2, "- 1 1 0"},
        {"kept when above 0", R"([{"xmitRow":"12","xmitCol":"3"}])", 0, "- 12 3 0"},
        {"not strings", R"([{"fullScreen":1,"xmitRow":12,"xmitCol":null}])", 1, "- 1 8 0"},
        {"only the first item", R"([{"fullScreen":"1"},{"fullScreen":"2","object":[{}]}])", 0, "1 23 74 0"},
        {"empty object array", R"([{"fullScreen":"1","object":[]}])", 0, "1 23 74 0"},
        {"object not an array", R"([{"fullScreen":"1","object":{"row":1}}])", 0, "1 23 74 0"},
        {"item not an object", R"(["x"])", 1, "- 1 8 0"},
        {"empty array", "[]", 0, "- - - 0"},
        {"not an array", R"({"fullScreen":"1","object":[{}]})", 0, "- - - 0"},
    };
    for (const Case& c : cases) {
        const JsonPtr json = ParseJson(c.json);
        const FullScreenForm form = ParseFullScreenResult(json.get(), c.refundKind);
        const auto shown = [](const std::string& text) { return text.empty() ? std::string("-") : text; };
        EXPECT_EQ(shown(form.FullScreen) + " " + shown(form.XmitRow) + " " + shown(form.XmitCol) + " " +
                      std::to_string(form.Fields.size()),
                  c.expected)
            << c.name;
    }
    // A null result is accepted and gives a form without fields.
    EXPECT_TRUE(ParseFullScreenResult(nullptr, 0).Fields.empty());
    EXPECT_TRUE(FormFromFixture("empty_array.json", 0).XmitRow.empty());
    EXPECT_EQ(FormFromFixture("form_without_objects.json", 1).XmitCol, "8");
    EXPECT_TRUE(FormFromFixture("not_an_array.json", 0).Fields.empty());
}

TEST(FullScreenForm, FieldPositionOrder)
{
    const auto field = [](const char* row, const char* col) {
        FormField f;
        f.Row = row;
        f.Col = col;
        return f;
    };
    // Rows decide first and columns break the tie, both as numbers: 9 comes before 10 although "9"
    // sorts after "10" as text.
    EXPECT_TRUE(CompareFormFieldPosition(field("1", "5"), field("3", "2")));
    EXPECT_TRUE(CompareFormFieldPosition(field("3", "2"), field("3", "10")));
    EXPECT_TRUE(CompareFormFieldPosition(field("9", "80"), field("10", "1")));
    EXPECT_FALSE(CompareFormFieldPosition(field("10", "1"), field("9", "80")));
    // Equal positions must compare as false, since a sort needs a strict order.
    EXPECT_FALSE(CompareFormFieldPosition(field("3", "2"), field("3", "2")));

    // Here row and col are JSON numbers and are used, unlike a numeric xmitRow. The fields arrive
    // out of order and have to leave the parser sorted.
    const JsonPtr json = ParseJson(R"([{"object":[{"row":3,"col":10},{"row":1,"col":5},{"row":3,"col":2}]}])");
    std::string order;
    for (const FormField& f : ParseFullScreenResult(json.get(), 0).Fields) {
        order += "(" + f.Row + "," + f.Col + ")";
    }
    EXPECT_EQ(order, "(1,5)(3,2)(3,10)");
}

TEST(FullScreenForm, Base64AgreesWithTheTool)
{
    const std::string bytes = "\xCD\xCB\xC6\xB1 TRFD:AM/1/D <&> \x81\x5F";
    std::string wrapped = ToolBase64(bytes);
    // The text inserted is a backslash, "r", a backslash and "n", four characters and not a real
    // line end. The later place is filled first, because inserting at 4 would shift position 8.
    wrapped.insert(8, "\\r\\n");
    wrapped.insert(4, "\\r\\n");
    FullScreenForm form;
    form.Fields.push_back({"1", "1", "", "", "", "", wrapped, ""});
    form.Fields.push_back({"2", "1", "", "", "", "", ToolBase64(bytes), ""});
    const std::string shown = ReadBack(BuildFullScreenXml(form));
    const std::string text = "Text \"" + Visible(bytes) + "\"";
    // Head values that were never set are still written, as empty attributes, while empty
    // attributes of an Object are dropped.
    EXPECT_EQ(shown, "TDE Direction=In Type=Data xml:space=preserve\n"
                     "XMLData FullScreen= EraseScreen= XmitRow= XmitCol=\n"
                     "Object Row=1 Col=1 | " + text + "\nObject Row=2 Col=1 | " + text + "\n");
}

TEST(FullScreenForm, EditedFieldsAsTheServiceReadsThem)
{
    CTdeData data;
    // The values are row, column, edit number and text. Blanks and underscores are trimmed from
    // both ends, so "TRFU:AM/1__" is sent as "TRFU:AM/1" and " __ _ " as an empty text.
    data.AddEditField({3, 10, 2, "TRFU:AM/1__"});
    data.AddEditField({4, 10, 3, " __ _ "});
    // The literal is split because \x takes every hex digit that follows, and "\x10781" would be a
    // single number. The mark is removed both as the raw byte and as the text "&#x10;".
    data.AddEditField({5, 10, 4, "\x10" "781&#x10;2345\x10"});
    data.AddEditField({6, 10, 5, "__\x81\x5F"}); // the last pair's trail byte reads "_"
    data.AddEditField({7, 10, 6, ""});
    const std::string fields = "0 \"TRFU:AM/1\" 2 3 10\n"
                               "1 \"\" 3 4 10\n"
                               "2 \"7812345\" 4 5 10\n"
                               "3 \"\\x81_\" 5 6 10\n"
                               "4 \"\" 6 7 10\n";
    // Kinds 0 and 1 send position 24/80, the other kinds tried 0/0; the fields are the same for
    // all.
    EXPECT_EQ(ReadEditedJson(BuildEditedFieldsJson(data, 0)), "1 24 80\n" + fields);
    EXPECT_EQ(ReadEditedJson(BuildEditedFieldsJson(data, 1)), "1 24 80\n" + fields);
    EXPECT_EQ(ReadEditedJson(BuildEditedFieldsJson(data, -1)), "1 0 0\n" + fields);
    EXPECT_EQ(ReadEditedJson(BuildEditedFieldsJson(data, 2)), "1 0 0\n" + fields);
    // Without edited fields the Object member is still written, as an empty object.
    EXPECT_EQ(BuildEditedFieldsJson(CTdeData(), 0),
              "{\"XMLData\":{\"FullScreen\":\"1\",\"XmitRow\":\"24\",\"XmitCol\":\"80\",\"Object\":{}}}");
    EXPECT_EQ(BuildEditedFieldsJson(data, 0).find(' '), std::string::npos);
}

TEST(FullScreenForm, TypedAmpersandReachesTheServiceAsItself)
{
    // What the control sends back for a field in which the user typed "A&B" after the mark.
    CTdeMessage message;
    // The two assertions end the test on failure, because the pointer from GetData is dereferenced
    // afterwards.
    ASSERT_TRUE(message.Parse("<?xml version=\"1.0\" encoding=\"UTF-8\" ?><TDE Direction=\"Out\" Type=\"Data\">"
                              "<XMLData><Object Row=\"3\" Col=\"10\" EditNo=\"2\"><Text>&#x10;A&amp;B</Text></Object>"
                              "</XMLData></TDE>"));
    ASSERT_NE(message.GetData(), nullptr);
    // The mark in front is gone and "&amp;" has become a plain "&" before the text is encoded.
    EXPECT_EQ(ReadEditedJson(BuildEditedFieldsJson(*message.GetData(), 0)), "1 24 80\n0 \"A&B\" 2 3 10\n");
}

TEST(FullScreenForm, WebTerminalTextUnescaping)
{
    struct Case {
        const char* name;
        std::string text;
        std::string unescaped;
    };
    const Case cases[] = {
        {"no escapes", "AV PEK\r\n\xD6\xD0", "AV PEK\r\n\xD6\xD0"},
        {"line ends", "A\\r\\nB\\r\\n", "A\r\nB\r\n"},
        {"marks", "\\u0010AV\\u001CX\\u001D", "\x10" "AV\x1CX\x1D"},
        {"lower-case hex is no mark", "\\u001c\\u001d", "\\u001c\\u001d"},
        {"half an escape", "\\r\\u001", "\\r\\u001"},
        {"a backslash that is a trail byte", "\x95\\r\\n", "\x95\\r\\n"},
        {"after a whole pair", "\x95\\\\r\\n", "\x95\\\r\n"},
    };
    for (const Case& c : cases) {
        // The function works in place, so each case is given a copy.
        std::string text = c.text;
        UnescapeWebTerminalText(text);
        EXPECT_EQ(Visible(text), Visible(c.unescaped)) << c.name;
    }
    std::string lines = "A\r\nB\rC\n";
    // Each CR is replaced on its own and the length stays the same: CR LF becomes two line feeds,
    // which is why "A\r\nB" shows an empty line.
    ReplaceCrWithLf(lines);
    EXPECT_EQ(lines, "A\n\nB\nC\n");
}

} // namespace
} // namespace colorscreen
