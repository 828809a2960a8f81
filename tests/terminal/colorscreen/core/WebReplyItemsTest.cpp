/*
 * Runs tables of cases against the readers of a web reply's JSON and against the defaulting of a
 * transmit position. The reader tests load the output variable with a marker, "kept" or -99, so a
 * case can tell a value left alone from one overwritten with empty text or zero. Both reader tests
 * parse the same reply text, and their tables borrow pointers into the parsed tree, which must
 * outlive the loop.
 */
#include "terminal/colorscreen/core/WebReplyItems.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

namespace colorscreen {
namespace {

using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

JsonPtr Parse(const char* text)
{
    JsonPtr json(cJSON_Parse(text), &cJSON_Delete);
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile in a
    // function that returns one.
    EXPECT_NE(json, nullptr) << text;
    return json;
}

const char kReply[] = R"({"Text":"abc","n":42.9,"neg":-3.7,"big":1e20,"yes":true,"no":false,"str":"5","nil":null,"obj":{}})";

TEST(WebReplyItems, GetJsonString)
{
    const JsonPtr reply = Parse(kReply);
    struct Case {
        const cJSON* object;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, "Text", "kept"},     // no object: the caller's value stands
        {reply.get(), "missing", "kept"},
        {reply.get(), "Text", "abc"},
        {reply.get(), "text", "abc"},  // names compare without regard to case
        {reply.get(), "TEXT", "abc"},
        {reply.get(), "n", ""},        // an item without a string gives empty text
        {reply.get(), "nil", ""},
        {reply.get(), "obj", ""},
    };
    for (const Case& c : cases) {
        std::string out = "kept";
        GetJsonString(c.object, c.name, out);
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST(WebReplyItems, GetJsonInt)
{
    const JsonPtr reply = Parse(kReply);
    struct Case {
        const cJSON* object;
        const char* name;
        int expected;
    };
    // Fractions are cut toward zero, so 42.9 gives 42 and -3.7 gives -3, while 1e20 is held at
    // INT_MAX. The string "5" is not converted and gives 0.
    const Case cases[] = {
        {nullptr, "n", -99}, {reply.get(), "missing", -99}, {reply.get(), "N", 42},
        {reply.get(), "neg", -3}, {reply.get(), "big", INT_MAX}, {reply.get(), "yes", 1},
        {reply.get(), "no", 0}, {reply.get(), "str", 0}, {reply.get(), "nil", 0},
    };
    for (const Case& c : cases) {
        int out = -99;
        GetJsonInt(c.object, c.name, out);
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST(WebReplyItems, ApplyXmitPositionDefaults)
{
    struct Case {
        int kind;
        const char* row;
        const char* col;
        const char* expectedRow;
        const char* expectedCol;
    };
    // Row and column are judged separately: in the last case the oversized positive row stays as
    // written while the negative column becomes 74. Kinds 2 and -1 share the defaults 1 and 1.
    const Case cases[] = {
        {0, "", "", "23", "74"},
        {1, "", "", "1", "8"},
        {2, "", "", "1", "1"},
        {-1, "", "", "1", "1"},
        {0, "5", "9", "5", "9"},        // positive values are kept as they are
        {1, " 7x", "+3", " 7x", "+3"},  // leading blanks skipped, the number ends at the first non-digit
        {0, "0", "-3", "23", "74"},
        {1, "-3", "0", "1", "8"},
        {2, "x7", "abc", "1", "1"},     // no number begins the text
        {0, "99999999999999999999", "-99999999999999999999", "99999999999999999999", "74"},
    };
    for (const Case& c : cases) {
        std::string row = c.row, col = c.col;
        ApplyXmitPositionDefaults(c.kind, row, col);
        EXPECT_EQ(row, c.expectedRow) << "kind " << c.kind << " row '" << c.row << "'";
        EXPECT_EQ(col, c.expectedCol) << "kind " << c.kind << " col '" << c.col << "'";
    }
}

} // namespace
} // namespace colorscreen
