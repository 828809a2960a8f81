/*
 * Checks how a hot key text becomes bindings in the terminal control's configuration document, and
 * how that document is changed and printed. ApplyHotKeyText parses entries of the form name=key,
 * writes them to the document and returns the setup, with the commands that had to be given a
 * numbered function. The tests compare that setup with the hot keys read back from the document.
 * The printed text is parsed again by pugixml, and the last checks use the one document shared by
 * the process, which must be reset afterwards.
 */
#include "terminal/colorscreen/core/TdeConfig.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace colorscreen {
namespace {

using HotKeys = std::vector<std::pair<std::string, std::string>>;

// Orders by key and then by name, so two lists compare equal whatever order their entries were
// stored in.
HotKeys Sorted(HotKeys keys)
{
    std::sort(keys.begin(), keys.end());
    return keys;
}

TEST(TdeConfigTest, HotKeyTexts)
{
    struct Case {
        const char* name;
        const char* text;
        HotKeys hotKeys; // in key order
        std::vector<std::string> extras;
        bool configure;
    };
    // A name that is no known command takes the next free function: "av pek" becomes FUNCTION1 and
    // "sd1y" FUNCTION2, and the extras list keeps the names in that order. Blanks around a name or
    // key are dropped, those inside a name stay.
    const Case cases[] = {
        {"the default bindings", "XMIT=F12;KEYBOARD_UNLOCK= CtrlF12 ;",
         {{"CtrlF12", "KEYBOARD_UNLOCK"}, {"F12", "XMIT"}}, {}, true},
        {"names in any case; erase-all is clear screen", "clear_screen=F1;ERASE_ALL_INCLUDEATTRIB=F2;"
                                                         "Erase_All_ExceptAttrib=F3; go_left =Left",
         {{"F1", "CLEAR_SCREEN"}, {"F2", "CLEAR_SCREEN"}, {"F3", "CLEAR_SCREEN"}, {"Left", "GO_LEFT"}}, {}, true},
        {"other names are functions, case kept", "av pek=F5; sd1y =F6;;",
         {{"F5", "FUNCTION1"}, {"F6", "FUNCTION2"}}, {"av pek", "sd1y"}, true},
        {"empty key skipped, a key twice keeps the last", "XMIT=;RETURN;XMIT=F12;UNDO=F12",
         {{"F12", "UNDO"}}, {}, true},
        {"empty text", "", {}, {}, false},
    };
    for (const Case& c : cases) {
        // A new document already has default hot keys, so the expected lists also show that the
        // text replaces them. The empty text leaves none and reports Configure as false.
        TdeConfigDocument document;
        const HotKeySetup setup = ApplyHotKeyText(c.text, document);
        EXPECT_EQ(document.HotKeys(), c.hotKeys) << c.name;
        EXPECT_EQ(setup.ExtraFunctions, c.extras) << c.name;
        EXPECT_EQ(setup.Configure, c.configure) << c.name;
    }

    // The same text again gives the same names.
    TdeConfigDocument document;
    const HotKeySetup first = ApplyHotKeyText("A1=F1;B2=F2;XMIT=F12", document);
    const HotKeys keys = document.HotKeys();
    // Applied to the same document, so the numbering must start again at FUNCTION1 instead of
    // going on at FUNCTION3.
    const HotKeySetup again = ApplyHotKeyText("A1=F1;B2=F2;XMIT=F12", document);
    EXPECT_EQ(document.HotKeys(), keys);
    EXPECT_EQ(again.ExtraFunctions, first.ExtraFunctions);
    EXPECT_EQ(again.HotKeyMap, first.HotKeyMap);
}

TEST(TdeConfigTest, DefaultBindingsAreTheDefaultDocumentsAndTwentyTwoExtrasAtMost)
{
    TdeConfigDocument document;
    const HotKeys defaults = Sorted(document.HotKeys());
    ApplyHotKeyText("XMIT=F12;KEYBOARD_UNLOCK=CtrlF12;", document);
    EXPECT_EQ(Sorted(document.HotKeys()), defaults);

    std::string text;
    // Counting from 100 gives every name and key three digits, so key order is also text order and
    // the indexes below can be trusted to match: entry 21 is cmd121.
    for (int i = 0; i < 24; ++i) {
        text += "cmd" + std::to_string(100 + i) + "=K" + std::to_string(100 + i) + ";";
    }
    const HotKeySetup setup = ApplyHotKeyText(text, document);
    ASSERT_EQ(setup.ExtraFunctions.size(), kMaxExtraFunctions);
    EXPECT_EQ(setup.ExtraFunctions.back(), "cmd121");
    const HotKeys keys = document.HotKeys();
    ASSERT_EQ(keys.size(), 24u);
    EXPECT_EQ(keys[21].second, "FUNCTION22");
    EXPECT_EQ(keys[22].second, "cmd122"); // past the last function: written as given
}

TEST(TdeConfigTest, SettersAndPrintedText)
{
    TdeConfigDocument document;
    EXPECT_TRUE(document.SetText("Color/Text", "0x112233"));
    EXPECT_TRUE(document.SetText("FontSize", "14"));
    // A path that the document does not have is refused, not created.
    EXPECT_FALSE(document.SetText("Color/Missing", "1"));
    const std::string printed = document.Print();
    EXPECT_EQ(printed.find('\n'), std::string::npos);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(printed.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" ?><Config><Color><BackGround>", 0), 0u) << printed;

    pugi::xml_document read;
    ASSERT_TRUE(read.load_string(printed.c_str()));
    const pugi::xml_node config = read.child("Config");
    EXPECT_STREQ(config.child("Color").child_value("Text"), "0x112233");
    EXPECT_STREQ(config.child("Color").child_value("HistoryBackGround"), "0x505050");
    EXPECT_STREQ(config.child_value("FontSize"), "14");
    EXPECT_STREQ(config.child_value("HistoryLine"), "500");
    EXPECT_EQ(document.GetText("Font"), "Fixedsys");

    // The process's document keeps what a host set until it is reset.
    TheTdeConfigDocument().SetText("Mode", "Overwrite");
    EXPECT_EQ(TheTdeConfigDocument().GetText("Mode"), "Overwrite");
    // Puts the defaults back, so the value set above does not reach later tests in the same
    // process.
    ResetTdeConfigDocumentForTests();
    EXPECT_EQ(TheTdeConfigDocument().GetText("Mode"), "Insert");
}

} // namespace
} // namespace colorscreen
